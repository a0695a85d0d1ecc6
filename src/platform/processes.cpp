#include <algorithm>

#include "platform/processes.hpp"

namespace kelva::platform {

namespace {

// Windows file names are case-insensitive, so image names are compared without letter case there
// ("KELVA.exe" and "kelva.EXE" are one program); elsewhere exactly.
bool same_image(const std::string& a, const std::string& b) {
#ifdef _WIN32
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
           });
#else
    return a == b;
#endif
}

}  // namespace

int terminate_all(Processes& p, const std::string& image, long long except_pid) {
    const long long self = p.current_pid();
    std::vector<ProcessInfo> matches;
    for (auto& info : p.list())
        if (same_image(info.image, image) && info.pid != except_pid)
            matches.push_back(std::move(info));
    // This process last: once it is gone it cannot end the others.
    std::stable_partition(matches.begin(), matches.end(),
                          [self](const ProcessInfo& i) { return i.pid != self; });
    int count = 0;
    for (const auto& info : matches)
        if (p.terminate(info.pid))
            ++count;
    return count;
}

}  // namespace kelva::platform
