// Running a one-line script as a child process with its standard output read line by line as it
// comes: the conversion batch files that run msconvert.
//
// On Windows the script is a batch file run by the command interpreter (cmd.exe); elsewhere it is
// a POSIX shell script run by /bin/sh. The text of either kind is built above this layer; this
// layer says which kind the system runs, writes nothing itself and only starts, reads and ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/error.hpp"

namespace kelva::platform {

// A child could not be started, or a text has no form in the encoding a script needs.
class ProcessError : public Error {
  public:
    using Error::Error;
};

enum class ScriptKind {
    WindowsBatch,  // cmd.exe: "double-quoted" arguments, percent signs doubled, "&&" chaining
    PosixShell,    // /bin/sh: 'single-quoted' arguments, "&&" chaining
};

// The kind of script this system's command interpreter runs.
ScriptKind native_script_kind();

// The bytes of a script's text in the encoding its interpreter reads (the system's default
// encoding: the console code page on Windows; UTF-8 text is kept as it is elsewhere). Throws
// ProcessError when a character of `utf8` has no form there, so that no character of a path is
// silently replaced by another.
std::string to_script_encoding(const std::string& utf8);
// A line of a child's output, decoded from the system's default encoding to UTF-8.
std::string from_output_encoding(const std::string& bytes);

// A started child. Its standard input is empty, its standard error goes where this program's
// goes, its standard output is read here. Not thread-safe: one thread reads, waits and kills.
class ChildProcess {
  public:
    enum class Read {
        Line,   // `line` holds the next line, without its line break
        Quiet,  // nothing complete arrived within the timeout; the child may still write
        End,    // the output has ended (every writer closed it); no more lines will come
    };

    virtual ~ChildProcess() = default;
    // Waits up to `timeout` for the next line. A last line without a line break is given once the
    // output has ended.
    virtual Read read_line(std::string& line, std::chrono::milliseconds timeout) = 0;
    // Waits until the child has ended and gives its exit status (0 is success). A child ended by a
    // signal or by kill() gives a non-zero status.
    virtual int wait() = 0;
    // Ends the child and every process it started; its output then ends.
    virtual void kill() = 0;
};

// The folder that holds this program's executable file ("" when the system does not tell).
std::string program_folder();

// Starts the script at `script_path` with the system's command interpreter. `interpreter` ""
// means the system's own (/bin/sh; cmd.exe from %ComSpec%). Throws ProcessError when the child
// cannot be started. The script is not read here; one the interpreter cannot read makes the
// child fail with a non-zero exit status.
std::unique_ptr<ChildProcess> start_script(const std::string& script_path,
                                           const std::string& interpreter = {});

}  // namespace kelva::platform
