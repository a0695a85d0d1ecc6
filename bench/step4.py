#!/usr/bin/env python3
"""Times step 4 as a user runs it with kelva-cli (process start to files written), on generated
inputs, at a large size and a tenth of it:

  1. peak-metrics: the three peak metric tables averaged into the Filtration method workbook
     (rewritten in place, as "Import Filtration method" and the three averaging buttons do);
  2. filter: the Final Result from the workbook that peak-metrics wrote;
  3. annotate: the HMDB annotation of the Final Result against a local HTTP server.

    bench/step4.py [--cli build/bin/kelva-cli] [--dir DIR] [--repeat 3] [--components 48000]

Large size: a Filtration method of 48,000 transitions (6,000 metabolites of 8 rows: one "P", one
"P__", two or three "D", the rest "F"), peak tables of 48,000 components x 21 injections (16
samples, 4 "Blank", 1 "Blank 2"); 2,800 metabolites pass the filter, so the annotation looks up
2,800 IDs. Small size: a tenth of each. Prints the best wall time of --repeat runs per step, the
peak resident memory of that step's process, and the large/small ratio.

A subcommand that this kelva-cli lacks is skipped with a message. Without peak-metrics the
filter runs on a method averaged by this script the same way (mean over the sample injections,
empty cells as 0, Ratio = sample mean / (blank mean + N)).
"""
import argparse
import http.server
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SAMPLES = ["Sample %d" % (i + 1) for i in range(16)]
BLANKS = ["Blank"] * 4 + ["Blank 2"]
INJECTIONS = SAMPLES + BLANKS
ROWS_PER_METABOLITE = 8
SAMPLE_BLANK = 1  # the "Sample:Blank" number N
LIMITS = {"--rt-limit": "0.5", "--width-limit": "20", "--height-limit": "3"}
METHOD_COLUMNS = ["index", "Metabolite ID", "End Mass", "Start Mass", "Experiment", "Name",
                  "PK$PEAK_int_rel", "ionization mode", "Transition level (Sympol)"]

PAGE = """<html><head><title>{acc}</title></head><body>
<table>
<tr><th>Version</th><td>5.0</td></tr>
<tr><th>Common Name</th><td><strong>Compound {acc}</strong></td></tr>
<tr><th>Description</th><td>A generated page for the benchmark.</td></tr>
<tr><th>Chemical Formula</th><td>C<sub>6</sub>H<sub>12</sub>O<sub>6</sub></td></tr>
<tr><th>Biospecimen Locations</th><td><ul>
<li>Blood</li>
<li>Feces</li>
<li>Urine</li>
</ul></td></tr>
</table></body></html>
"""


# ---- inputs ----

def levels():
    """The 8 levels of one metabolite: P, P__, two or three D, F for the rest."""
    return ["P", "P__", "D", "D", "D", "F", "F", "F"]


def make_inputs(folder, components, seed=11):
    """Writes method.csv, the three peak tables and method_averaged.csv.

    Metabolite m passes the filter when m < kept: its P and first D lie close to each other and
    stand well above the blanks. The other metabolites' parents barely rise above the blanks.
    """
    rng = random.Random(seed)
    metabolites = components // ROWS_PER_METABOLITE
    kept = metabolites * 2800 // 6000
    method, metrics = [], []
    for m in range(metabolites):
        mid = "HMDB%07d+H" % (m + 1)
        rt0 = rng.uniform(1.0, 20.0)
        width0 = rng.uniform(0.05, 0.3)
        mass = rng.uniform(80.0, 900.0)
        for j, level in enumerate(levels()):
            if j == 4 and rng.random() < 0.5:
                level = "F"
            name = "%s_%d" % (mid, j)
            good = j <= 2 or rng.random() < 0.5  # P, P__ and the first D always near the parent
            rt = rt0 * (1.0 + (0.0 if good else rng.choice([-1, 1]) * rng.uniform(0.02, 0.06)))
            width = width0 * (1.0 if good else rng.uniform(1.5, 2.5))
            high = m < kept or j > 0
            height = rng.uniform(2e4, 2e5) if high else rng.uniform(100.0, 300.0)
            int_rel = {"P": "A_P", "P__": "AA_P"}.get(level, "%.2f" % (
                rng.uniform(75, 100) if level == "D" else rng.uniform(1, 74)))
            experiment = 1 if level == "P" else 2 + int(mass // 50)
            method.append([str(len(method)), mid, "%.4f" % (mass + 0.01), "%.4f" % (mass - 0.01),
                           str(experiment), name, int_rel, "Positive", level])
            metrics.append((name, rt, width, height))
    with open(os.path.join(folder, "method.csv"), "w", newline="") as f:
        f.write(",".join(METHOD_COLUMNS) + "\n")
        for row in method:
            f.write(",".join(row) + "\n")
    write_peak_tables(folder, metrics, rng)
    averaged_method_csv(folder, method)


def write_peak_tables(folder, metrics, rng):
    """RT, width and height tables as MultiQuant exports them: a header, two lines that are no
    components, then one line per component; now and then a peak not found (N/A)."""
    files = {kind: open(os.path.join(folder, kind + ".txt"), "w", newline="")
             for kind in ("rt", "width", "height")}
    try:
        for kind, f in files.items():
            f.write("Sample Name\t" + "\t".join(INJECTIONS) + "\n")
            f.write("Sample Type\t" + "\t".join(
                "Unknown" if i < len(SAMPLES) else "Blank" for i in range(len(INJECTIONS))) + "\n")
            f.write("Unit\t" + "\t".join([{"rt": "min", "width": "min", "height": "cps"}[kind]]
                                         * len(INJECTIONS)) + "\n")
        for name, rt, width, height in metrics:
            rts, widths, heights = [], [], []
            for i in range(len(INJECTIONS)):
                sample = i < len(SAMPLES)
                missing = rng.random() < 0.01 and not name.endswith(("_0", "_2"))
                rts.append("N/A" if missing else "%.4f" % (rt * (1 + rng.uniform(-5e-4, 5e-4))))
                widths.append("N/A" if missing else "%.4f" % (width * rng.uniform(0.97, 1.03)))
                h = height * rng.uniform(0.8, 1.2) if sample else rng.uniform(200.0, 600.0)
                heights.append("N/A" if missing else "%.1f" % h)
            files["rt"].write(name + "\t" + "\t".join(rts) + "\n")
            files["width"].write(name + "\t" + "\t".join(widths) + "\n")
            files["height"].write(name + "\t" + "\t".join(heights) + "\n")
    finally:
        for f in files.values():
            f.close()


def averaged_method_csv(folder, method):
    """The method with the averages of the three tables, as the averaging buttons make it."""
    def table(kind):
        out = {}
        with open(os.path.join(folder, kind + ".txt")) as f:
            header = f.readline().rstrip("\n").split("\t")
            f.readline()
            f.readline()
            for line in f:
                cells = line.rstrip("\n").split("\t")
                out[cells[0]] = [0.0 if c == "N/A" else float(c) for c in cells[1:]]
        return header[1:], out

    names, rt = table("rt")
    _, width = table("width")
    _, height = table("height")
    samples = [i for i, n in enumerate(names) if "Blank" not in n]
    blanks = [i for i, n in enumerate(names) if "Blank" in n or "blank" in n]

    def mean(values, idx):
        return sum(values[i] for i in idx) / len(idx)

    path = os.path.join(folder, "method_averaged.csv")
    with open(path, "w", newline="") as f:
        f.write(",".join(METHOD_COLUMNS + ["avr_RT_sample", "avr_width_sample", "Ratio",
                                           "avr_high_sample"]) + "\n")
        for row in method:
            name = row[5]
            high = mean(height[name], samples)
            denominator = mean(height[name], blanks) + SAMPLE_BLANK
            ratio = high / denominator if denominator else float("inf")
            f.write(",".join(row + [repr(mean(rt[name], samples)), repr(mean(width[name], samples)),
                                    repr(ratio), repr(high)]) + "\n")
    return path


# ---- the local HMDB ----

class Pages(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive
    # Headers and body in one write, sent at once: with Nagle's algorithm the body would wait for
    # the client's delayed acknowledgement of the headers (40 ms per page).
    disable_nagle_algorithm = True
    wbufsize = 1 << 16

    def do_GET(self):
        m = re.fullmatch(r"/metabolites/([^/?#]+)", self.path)
        body = (PAGE.format(acc=m.group(1)) if m else "<html>Not found</html>").encode()
        self.send_response(200 if m else 404)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def start_server():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d" % server.server_address[1]


# ---- running ----

def subcommands(cli):
    """The subcommands that `kelva-cli --help` lists."""
    text = subprocess.run([cli, "--help"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, check=True).stdout
    listed = text.split("Subcommands:", 1)[-1]
    return set(re.findall(r"^  (\S+)", listed, re.M))


def run(cmd, err_path):
    """Wall seconds, peak resident MB and stdout of one child process; None when it failed."""
    with open(err_path, "w") as err, tempfile.TemporaryFile("w+") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=out, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        out.seek(0)
        text = out.read()
    if os.waitstatus_to_exitcode(status) != 0:
        with open(err_path) as err:
            print("  failed (exit %d): %s\n  %s" % (os.waitstatus_to_exitcode(status),
                                                   " ".join(cmd), err.read().strip()))
        return None
    return wall, usage.ru_maxrss / 1024.0, text


def best(cmd, repeat, folder, prepare=None):
    """Best wall time and largest peak memory of `repeat` runs, and the last run's stdout."""
    results = []
    for _ in range(repeat):
        if prepare:
            prepare()
        r = run(cmd, os.path.join(folder, "stderr.txt"))
        if r is None:
            return None
        results.append(r)
    return min(r[0] for r in results), max(r[1] for r in results), results[-1][2]


def bench_size(cli, folder, components, repeat, have, base_url, times):
    name = os.path.basename(folder)
    # The inputs are made by a process of their own, so that this one stays small: a child
    # starts with the resident size of its parent in its peak.
    subprocess.run([sys.executable, os.path.abspath(__file__), "--generate", folder,
                    "--components", str(components)], check=True)
    kept = components // ROWS_PER_METABOLITE * 2800 // 6000
    pristine = os.path.join(folder, "method.xlsx")
    if run([cli, "table-convert", os.path.join(folder, "method.csv"), pristine],
           os.path.join(folder, "stderr.txt")) is None:
        sys.exit("could not write the method workbook")
    work = os.path.join(folder, "Filtration_method.xlsx")

    def report(step, result, extra=""):
        if result is None:
            return
        wall, mb, _ = result
        times[(name, step)] = wall
        print("%-6s %-13s %8.3f s  %7.1f MB  %s" % (name, step, wall, mb, extra))

    averaged = None
    if have["peak-metrics"]:
        cmd = [cli, "peak-metrics", "--method", work, "--rt", os.path.join(folder, "rt.txt"),
               "--width", os.path.join(folder, "width.txt"), "--height",
               os.path.join(folder, "height.txt"), "--sample-blank", str(SAMPLE_BLANK)]
        r = best(cmd, repeat, folder, prepare=lambda: shutil.copyfile(pristine, work))
        report("peak-metrics", r, "%d rows" % components)
        averaged = work if r else None
    if averaged is None:
        averaged = os.path.join(folder, "method_averaged.xlsx")
        if run([cli, "table-convert", os.path.join(folder, "method_averaged.csv"), averaged],
               os.path.join(folder, "stderr.txt")) is None:
            sys.exit("could not write the averaged method workbook")

    final = os.path.join(folder, "Final Result")
    cmd = [cli, "filter", "--method", averaged, "--out", final]
    for option, value in LIMITS.items():
        cmd += [option, value]
    r = best(cmd, repeat, folder) if have["filter"] else None
    if r:
        found = re.search(r": (\d+) metabolites kept, (\d+) rows", r[2])
        summary = "%s metabolites (%d expected), %s rows" % (
            found.group(1), kept, found.group(2)) if found else r[2].strip()
        report("filter", r, summary)
    else:
        final = None

    if have["annotate"] and final:
        cmd = [cli, "annotate", "--final-result", final, "--out",
               os.path.join(folder, "Final Result HMDB.csv"), "--base-url", base_url]
        report("annotate", best(cmd, repeat, folder), "%d IDs" % kept)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cli", default=os.path.join(here, "..", "build", "bin", "kelva-cli"))
    ap.add_argument("--dir", default=None)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--components", type=int, default=48000,
                    help="transitions of the large size (the small one has a tenth)")
    ap.add_argument("--generate", metavar="DIR", help=argparse.SUPPRESS)
    a = ap.parse_args()
    if a.generate:
        make_inputs(a.generate, a.components)
        return
    folder = a.dir or tempfile.mkdtemp(prefix="kelva-bench-step4-")
    print("cores %d, load %.2f %.2f %.2f" % ((os.cpu_count() or 0,) + os.getloadavg()))
    listed = subcommands(a.cli)
    have = {step: step in listed for step in ("peak-metrics", "filter", "annotate")}
    for step, present in have.items():
        if not present:
            print("%s: not in this kelva-cli, skipped%s" % (step, {
                "peak-metrics": " (the filter runs on a method averaged by this script)"}.get(
                    step, "")))
    server, base_url = start_server()
    floor = run(["true"], os.devnull)
    if floor:
        print("(a child's peak counts this script's %.1f MB at its start)" % floor[1])
    times = {}
    try:
        for name, components in (("small", a.components // 10), ("large", a.components)):
            sub = os.path.join(folder, name)
            os.makedirs(sub, exist_ok=True)
            bench_size(a.cli, sub, components, a.repeat, have, base_url, times)
    finally:
        server.shutdown()
    for step in ("peak-metrics", "filter", "annotate"):
        if ("large", step) in times and ("small", step) in times:
            print("%-13s large/small %.1fx" % (step, times[("large", step)] /
                                                times[("small", step)]))
    print("files in %s" % folder)


if __name__ == "__main__":
    main()
