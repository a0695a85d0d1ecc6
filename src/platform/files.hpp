// File-system services of the launcher: the top-down tool search and the tool-location files.
#pragma once

#include <optional>
#include <string>

namespace kelva::platform {

// Walks the tree from root downwards: each folder's own files first, then its subfolders one
// after another in the order the file system lists them. The first folder holding a regular file
// named exactly `name` (case-sensitive, no extension added; folders of that name do not count)
// gives folder + separator + name. Unreadable folders are skipped; links to folders are not
// followed. nullopt when nothing is found.
// A link to a regular file counts as the file (opening it opens the file it leads to); a broken
// link, a pipe, socket or device does not. The separator is the system's own ('\\' on Windows).
std::optional<std::string> find(const std::string& name, const std::string& root);

// The root of the tool search: "C:\Program Files" on Windows; elsewhere the environment variable
// KELVA_PROGRAM_FILES, or /opt.
std::string program_files_root();

// Tool-location files ("MVpath.txt", "MQpath.txt"): one path, system default encoding, no line
// break; whole-content replace. read gives nullopt when the file is missing or unreadable.
std::optional<std::string> read_tool_file(const std::string& path);
bool write_tool_file(const std::string& path, const std::string& content);

// Whether something (file or folder) exists at this UTF-8 path. False for the empty text.
bool path_exists(const std::string& path);

}  // namespace kelva::platform
