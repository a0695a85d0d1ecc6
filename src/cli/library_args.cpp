/*
 * Parses the library subcommands' arguments by hand in a single pass. --out-dir and --name take
 * the next argument, any switch the caller allows is recorded, and the lines of a --list file are
 * appended at its place. Everything after "--" becomes a record, while any other argument starting
 * with "--" is a usage fault. Required values are checked only after the whole pass. Usage faults
 * return usage(why), and an unreadable list prints its own message and returns kFailed.
 */
#include "cli/library_args.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "cli/command.hpp"

namespace kelva::cli {

bool LibraryArgs::has(const std::string& flag) const {
    return std::find(switches.begin(), switches.end(), flag) != switches.end();
}

int parse_library_args(const std::vector<std::string>& args, const std::string& command,
                       const std::vector<std::string>& allowed_switches,
                       const std::function<int(const std::string&)>& usage, LibraryArgs& out) {
    bool have_out = false, have_name = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the following argument by advancing i, so the loop skips it. It returns false
        // when the flag is the last argument. A repeated flag overwrites the earlier value.
        auto value = [&](std::string& into, bool& seen) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            seen = true;
            return true;
        };
        if (a == "--out-dir") {
            if (!value(out.out_dir, have_out))
                return usage("--out-dir needs a folder");
        } else if (a == "--name") {
            if (!value(out.name, have_name))
                return usage("--name needs a workbook name");
        } else if (std::find(allowed_switches.begin(), allowed_switches.end(), a) !=
                   allowed_switches.end()) {
            out.switches.push_back(a);
        } else if (a == "--list") {
            std::string list;
            bool seen = false;
            if (!value(list, seen))
                return usage("--list needs a file");
            std::ifstream in(list);
            if (!in) {
                std::cerr << "kelva-cli " << command << ": cannot read the list " << list << "\n";
                return kFailed;
            }
            // A trailing '\r' is dropped so CRLF lists give the same paths, and blank lines are
            // skipped.
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty())
                    out.records.push_back(line);
            }
        } else if (a == "--") {
            // Arguments after "--" are taken verbatim, even ones beginning with "--", and parsing
            // stops.
            out.records.insert(out.records.end(), args.begin() + static_cast<long>(i) + 1,
                               args.end());
            break;
        } else if (a.rfind("--", 0) == 0) {
            return usage("unknown option " + a);
        } else {
            out.records.push_back(a);
        }
    }
    // A flag given with an empty value counts as missing, e.g. --out-dir "" fails here.
    if (!have_out || out.out_dir.empty())
        return usage("--out-dir is required");
    if (!have_name || out.name.empty())
        return usage("--name is required");
    if (out.records.empty())
        return usage("no record files given");
    return kOk;
}

}  // namespace kelva::cli
