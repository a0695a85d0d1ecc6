// The core of the Convert menu: the one-line conversion batch file that runs msconvert, and the
// run of it as a child whose output is read line by line. No Ui, no Session: the menu entries and
// kelva-cli share it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/child_process.hpp"
#include "platform/error.hpp"

namespace kelva::conversion {

inline constexpr const char* kWiffBatchFile = "WIFF_convert.bat";
inline constexpr const char* kFormatBatchFile = "_convert.bat";
inline constexpr const char* kMsconverterFolder = "msconverter";

// A path that cannot be passed whole through a one-line batch file (a line break; on Windows a
// double quote, which no Windows path holds, or a character the interpreter's code page lacks).
// Nothing is written for it.
class PathRefused : public Error {
  public:
    using Error::Error;
};

// The command line of a conversion batch file: change to the msconverter folder and, only if that
// succeeded, run msconvert there with the input path, the format option, "-o" and the output
// folder. Each path is one quoted argument that reaches msconvert unchanged:
//   Windows batch:  cd /d "DIR" && msconvert "IN" --mzXML -o "OUT"   (every % doubled)
//   POSIX shell:    cd 'DIR' && ./msconvert 'IN' --mzXML -o 'OUT'    (each ' written '\'')
// An empty option (no format chosen) gives the empty text. No line break at the end.
std::string batch_command_line(platform::ScriptKind kind, const std::string& msconverter,
                               const std::string& input, const std::string& option,
                               const std::string& output);

// The format option of a format choice ("mzML" -> "--mzML", ...); "" for any other choice.
std::string format_option(const std::string& format);

// The text with its leading and trailing white space removed.
std::string trim(const std::string& text);

// `folder`, the system's separator, `name`.
std::string join(const std::string& folder, const std::string& name);

// Starts a written batch file (platform::start_script in the program; tests put others in).
using Launch = std::function<std::unique_ptr<platform::ChildProcess>(const std::string& script)>;
Launch system_launch();

struct Conversion {
    std::string batch_file;   // the batch file to write and start
    std::string msconverter;  // the folder holding msconvert
    std::string input;        // the raw file
    std::string option;       // "--mzXML", ... or "" (the file is written empty)
    std::string output;       // the folder msconvert writes into
};

// Writes the conversion's batch file (whole, replacing the old one, in the system's default
// encoding) and starts it. Relative paths are made absolute first: the batch file changes the
// current folder before msconvert reads them. Throws PathRefused, FileError or
// platform::ProcessError; nothing is started then.
std::unique_ptr<platform::ChildProcess> start_conversion(const Conversion& c, const Launch& launch);

// Reads the child's output until it ends, handing each line trimmed to `on_line` as it comes.
// Whenever `tick` passes without a line, and after each line, `keep_going` is asked; when it says
// no, the child is killed (its output then ends). Gives the child's exit status.
int follow_output(platform::ChildProcess& child,
                  const std::function<void(const std::string&)>& on_line,
                  const std::function<bool()>& keep_going, std::chrono::milliseconds tick);

// Runs `run` now when no run holding the same key is under way; otherwise queues it, and the
// thread of the run under way runs it when its own run is done. Runs of one key thus take turns
// without any thread waiting for another: the user-interface thread, which must never wait for a
// run it is itself below on the stack, can use it too.
void take_turn(const std::string& key, std::function<void()> run);

}  // namespace kelva::conversion
