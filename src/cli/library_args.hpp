// The arguments the library-building subcommands share:
//   --out-dir DIR --name NAME [--list FILE] [SWITCH...] RECORD... [-- RECORD...]
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelva::cli {

struct LibraryArgs {
    std::string out_dir;
    std::string name;
    std::vector<std::string> records;   // in the order given, those from --list FILE in its place
    std::vector<std::string> switches;  // the switches given (of those the subcommand allows)

    bool has(const std::string& flag) const;
};

// Reads args into out. Returns kOk, or the exit code to end with: usage(why) for a usage fault,
// kFailed (with a message naming the subcommand) when a --list file cannot be read.
int parse_library_args(const std::vector<std::string>& args, const std::string& command,
                       const std::vector<std::string>& allowed_switches,
                       const std::function<int(const std::string&)>& usage, LibraryArgs& out);

}  // namespace kelva::cli
