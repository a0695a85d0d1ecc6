// Runs the built kelva-cli as a user does, through the shell, and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace kelva::test {

struct CliRun {
    int exit_code = -1;  // -1 when it did not end normally
    std::string out, err;
};

// kelva-cli with `args` (each passed as one argument), started in the folder `cwd` (the current
// folder when empty).
CliRun run_kelva_cli(const std::vector<std::string>& args, const std::string& cwd = "");

// `s` as one single-quoted POSIX shell word.
std::string shell_quoted(const std::string& s);

}  // namespace kelva::test
