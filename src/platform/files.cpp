#include "platform/files.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/path_text.hpp"

namespace kelva::platform {

namespace fs = std::filesystem;

namespace {

bool ends_with_separator(const std::string& s) {
    if (s.empty())
        return false;
    char c = s.back();
    return c == '/' || c == static_cast<char>(fs::path::preferred_separator);
}

// One folder's listing: whether it holds a file of the wanted name, and its subfolders in the
// order the file system gave them. False when the folder cannot be read; a folder whose listing
// breaks off part way counts as unreadable as a whole.
bool list_folder(const fs::path& folder, const fs::path& wanted, bool& has_file,
                 std::vector<fs::path>& subfolders) {
    has_file = false;
    subfolders.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec)
        return false;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        const fs::directory_entry& entry = *it;
        // The entry's own kind, links not followed: only real folders are descended into (links
        // to folders, and on Windows junctions, have a kind of their own).
        std::error_code kind_ec;
        fs::file_type own = entry.symlink_status(kind_ec).type();
        if (kind_ec)
            continue;
        if (own == fs::file_type::directory) {
            subfolders.push_back(entry.path());
            continue;
        }
        if (entry.path().filename() != wanted)
            continue;
        // A file counts when it is a regular file or a link that leads to one; a broken link, a
        // link to a folder and special files (pipes, devices, sockets) do not.
        if (own == fs::file_type::regular) {
            has_file = true;
        } else if (own == fs::file_type::symlink) {
            std::error_code target_ec;
            if (fs::is_regular_file(entry.path(), target_ec))
                has_file = true;
        }
    }
    if (ec)
        return false;
    return true;
}

}  // namespace

std::optional<std::string> find(const std::string& name, const std::string& root) {
    if (name.empty() || root.empty())
        return std::nullopt;
    const fs::path wanted = to_path(name);
    // A name with a folder part can never equal one folder entry's name.
    if (wanted.has_parent_path() || wanted.filename() != wanted)
        return std::nullopt;

    // Depth-first, top-down: a folder, then each of its subfolders with all that lies below it,
    // before the next subfolder. The stack holds folders still to visit, next on top.
    struct Pending {
        fs::path path;
        std::string text;  // the folder's path as the result will spell it
    };
    std::vector<Pending> stack;
    stack.push_back({to_path(root), root});
    std::vector<fs::path> subfolders;
    while (!stack.empty()) {
        Pending folder = std::move(stack.back());
        stack.pop_back();
        bool has_file = false;
        if (!list_folder(folder.path, wanted, has_file, subfolders))
            continue;
        if (has_file) {
            std::string result = folder.text;
            if (!ends_with_separator(result))
                result += static_cast<char>(fs::path::preferred_separator);
            return result + name;
        }
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            stack.push_back({*it, path_text(*it)});
    }
    return std::nullopt;
}

std::string program_files_root() {
#ifdef _WIN32
    return "C:\\Program Files";
#else
    const char* env = std::getenv("KELVA_PROGRAM_FILES");
    if (env != nullptr && *env != '\0')
        return env;
    return "/opt";
#endif
}

std::optional<std::string> read_tool_file(const std::string& path) {
    try {
        return read_text_file(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool write_tool_file(const std::string& path, const std::string& content) {
    try {
        write_text_file(path, content);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool path_exists(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    return fs::exists(to_path(path), ec) && !ec;
}

}  // namespace kelva::platform
