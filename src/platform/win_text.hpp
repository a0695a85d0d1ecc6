// Windows only: conversions between the program's UTF-8 text and the system's UTF-16 and code
// page text, shared by the Windows platform sources.
#pragma once
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>

namespace kelva::platform {

// UTF-8 to UTF-16; nothing when `s` is not valid UTF-8.
inline std::optional<std::wstring> utf8_to_wide(const std::string& s) {
    if (s.empty())
        return std::wstring{};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(),
                                      static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// UTF-16 to text in `code_page` (UTF-8 unless told); the empty text when it cannot be converted.
inline std::string wide_to_text(const std::wstring& w, UINT code_page = CP_UTF8) {
    if (w.empty())
        return {};
    const int n = WideCharToMultiByte(code_page, 0, w.data(), static_cast<int>(w.size()), nullptr,
                                      0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(code_page, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

}  // namespace kelva::platform

#endif  // _WIN32
