/*
 * Builds one shell command that runs KELVA_CLI with every word single-quoted, optionally after a
 * cd, sends its output and errors into files of a temporary folder, and reads both back.
 */
#include "support/cli_run.hpp"

#include <sys/wait.h>

#include <cstdlib>

#include "support/temp_dir.hpp"

namespace kelva::test {

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    // A quote ends the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CliRun run_kelva_cli(const std::vector<std::string>& args, const std::string& cwd) {
    TempDir io;
    std::string cmd;
    if (!cwd.empty())
        cmd = "cd " + shell_quoted(cwd) + " && ";
    cmd += shell_quoted(KELVA_CLI);
    for (const auto& a : args)
        cmd += " " + shell_quoted(a);
    cmd += " >" + shell_quoted(io.file("out")) + " 2>" + shell_quoted(io.file("err"));
    const int status = std::system(cmd.c_str());
    CliRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(io.file("out"));
    run.err = read_file(io.file("err"));
    return run;
}

}  // namespace kelva::test
