// Paths are UTF-8 text everywhere in the program; these convert between that text and
// std::filesystem::path (whose native form is UTF-16 on Windows).
#pragma once

#include <filesystem>
#include <string>

namespace kelva {

inline std::filesystem::path to_path(const std::string& s) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

inline std::string path_text(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

}  // namespace kelva
