#!/usr/bin/env python3
"""A stand-in for the HMDB web site on this machine: serves /metabolites/<accession> from
pages/<accession>.html beside this script, and a 404 page for anything else.

Usage: serve_pages.py [--host 127.0.0.1] [--port 0] [--pages DIR]
With port 0 (the default) the system picks a free port. The port is printed on stdout as the first
line, once the server listens; the server runs until it is stopped (Ctrl+C or a signal).
Python 3 standard library only.
"""

import argparse
import http.server
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

NOT_FOUND = b"""<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>The page you were looking for doesn't exist (404)</title></head>
<body><h1>The page you were looking for doesn't exist.</h1></body>
</html>
"""


class PageHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive: one connection serves every lookup of a run
    disable_nagle_algorithm = True  # small responses go out at once, not after a delayed ACK
    pages = os.path.join(HERE, "pages")

    def do_GET(self):
        match = re.fullmatch(r"/metabolites/([A-Za-z0-9]+)", self.path.split("?")[0])
        body, status = NOT_FOUND, 404
        if match:
            path = os.path.join(self.pages, match.group(1) + ".html")
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    body, status = f.read(), 200
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):  # quiet: stdout carries the port, stderr stays clean
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--pages", default=PageHandler.pages)
    args = parser.parse_args()
    PageHandler.pages = os.path.abspath(args.pages)
    server = http.server.ThreadingHTTPServer((args.host, args.port), PageHandler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
