// A web server on the loopback interface for the tests of the HMDB lookup: serves scripted
// responses by request path and records every request it receives (raw target, headers, the
// client's port, which tells connections apart).
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kelva::test {

class PageServer {
  public:
    struct Reply {
        Reply() = default;
        Reply(int status, std::string body, std::string content_type = "text/html",
              std::multimap<std::string, std::string> headers = {})
            : status(status),
              body(std::move(body)),
              content_type(std::move(content_type)),
              headers(std::move(headers)) {}

        int status = 200;
        std::string body;
        std::string content_type = "text/html";
        std::multimap<std::string, std::string> headers;  // extra response headers
    };
    struct Seen {
        std::string target;  // as sent: path and query, percent-encoding kept
        httplib::Headers headers;
        int remote_port = -1;
    };

    PageServer() {
        server_.set_keep_alive_max_count(1000000);
        server_.set_tcp_nodelay(true);
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Reply reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back({req.target, req.headers, req.remote_port});
                const auto it = replies_.find(req.path);
                if (it != replies_.end())
                    reply = it->second;
                else
                    reply = fallback_;
            }
            res.status = reply.status;
            for (const auto& [name, value] : reply.headers)
                res.set_header(name, value);
            res.set_content(reply.body, reply.content_type);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0)
            thread_ = std::thread([this] {
                server_.listen_after_bind();
                ended_ = true;
            });
    }
    ~PageServer() {
        if (!thread_.joinable())
            return;
        // stop() is only heard once the accept loop runs.
        while (!server_.is_running() && !ended_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server_.stop();
        thread_.join();
    }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The reply to a request whose decoded path is `path`.
    void serve(const std::string& path, Reply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_[path] = std::move(reply);
    }
    void serve(const std::string& path, const std::string& body) { serve(path, Reply{200, body}); }
    // The reply to every other path (default: 404 with an empty body).
    void serve_others(Reply reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        fallback_ = std::move(reply);
    }

    std::vector<Seen> seen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const Seen& s : seen())
            out.push_back(s.target);
        return out;
    }
    // How many connections the requests came over.
    std::size_t connections() const {
        std::set<int> ports;
        for (const Seen& s : seen())
            ports.insert(s.remote_port);
        return ports.size();
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    std::atomic<bool> ended_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    Reply fallback_{404, "", "text/html", {}};
    std::vector<Seen> seen_;
};

// A port on the loopback interface where nothing listens (one a server held a moment ago).
inline int closed_port() {
    PageServer probe;
    return probe.port();  // closed again when `probe` stops
}

// Sets an environment variable for the life of the object (unset: value nullopt), then puts back
// what was there before.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        put(value);
    }
    ~ScopedEnv() { put(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void put(const std::optional<std::string>& value) {
#ifdef _WIN32
        _putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
#endif
    }

    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace kelva::test
