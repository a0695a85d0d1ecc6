/*
 * Builds the one-line script that changes to the msconverter folder and runs msconvert on one
 * input, quoting each path for the platform's script kind, then writes that script as the batch
 * file and starts it through a Launch. start_conversion makes the paths absolute and passes them
 * to batch_command_line, and follow_output then reads what the started child prints until its
 * output ends. take_turn keeps one map of keys behind one mutex, so runs that share a key (the
 * batch file's path) run one after another on the thread that started the first of them.
 */
#include "conversion/msconvert_batch.hpp"

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/atomic_file.hpp"
#include "platform/path_text.hpp"

namespace kelva::conversion {

namespace {

void refuse_unsafe(platform::ScriptKind kind, const std::string& path) {
    // The explicit length 3 keeps the NUL in the set; a string built from the literal alone would
    // stop before it. Any of these characters would end the one-line script early.
    if (path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw PathRefused("The path \"" + path +
                          "\" holds a line break; it cannot be passed to msconvert.");
    if (kind == platform::ScriptKind::WindowsBatch && path.find('"') != std::string::npos)
        throw PathRefused("The path \"" + path +
                          "\" holds a double quote; it cannot be passed to msconvert.");
}

// One argument of a batch file: inside double quotes the interpreter's special characters
// (& | < > ^ ( ) and spaces) are plain text; only % still expands, and %% is a plain %.
std::string batch_quoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        out += c;
        // Example: 50%done becomes "50%%done", which the interpreter reads back as 50%done.
        if (c == '%')
            out += '%';
    }
    return out + '"';
}

// One argument of a POSIX shell script: inside single quotes nothing is special; a single quote
// itself ends the quoting, is written escaped and the quoting starts again.
std::string shell_quoted(const std::string& path) {
    std::string out = "'";
    // Example: it's becomes 'it'\''s', which the shell reads as the single word it's.
    for (char c : path) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + '\'';
}

std::string absolute_text(const std::string& path) {
    // An empty path stays empty instead of turning into the current folder.
    if (path.empty())
        return path;
    return path_text(std::filesystem::absolute(to_path(path)));
}

}  // namespace

std::string batch_command_line(platform::ScriptKind kind, const std::string& msconverter,
                               const std::string& input, const std::string& option,
                               const std::string& output) {
    // The paths are checked before the empty-option return, so a refused path throws even when no
    // format was chosen.
    for (const std::string* p : {&msconverter, &input, &output})
        refuse_unsafe(kind, *p);
    // start_conversion then writes an empty batch file, and msconvert never runs.
    if (option.empty())
        return {};
    if (kind == platform::ScriptKind::WindowsBatch)
        return "cd /d " + batch_quoted(msconverter) + " && msconvert " + batch_quoted(input) + " " +
               option + " -o " + batch_quoted(output);
    return "cd " + shell_quoted(msconverter) + " && ./msconvert " + shell_quoted(input) + " " +
           option + " -o " + shell_quoted(output);
}

std::string format_option(const std::string& format) {
    // The match is exact and case-sensitive: "mzml" gives "".
    for (const char* known : {"mzML", "mzXML", "mgf", "text"})
        if (format == known)
            return std::string("--") + known;
    return {};
}

std::string trim(const std::string& text) {
    const char* space = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::string join(const std::string& folder, const std::string& name) {
    return path_text(to_path(folder) / to_path(name));
}

Launch system_launch() {
    return [](const std::string& script) { return platform::start_script(script); };
}

std::unique_ptr<platform::ChildProcess> start_conversion(const Conversion& c,
                                                         const Launch& launch) {
    // The option is passed as it stands; only the three paths are made absolute, because the
    // script changes folder before msconvert reads them.
    const std::string text =
        batch_command_line(platform::native_script_kind(), absolute_text(c.msconverter),
                           absolute_text(c.input), c.option, absolute_text(c.output));
    std::string bytes;
    try {
        // A text the script encoding cannot carry is reported as a refused path, so callers give
        // it the same message as a line break.
        bytes = platform::to_script_encoding(text);
    } catch (const platform::ProcessError& e) {
        throw PathRefused(e.what());  // a path the interpreter could not read back unchanged
    }
    write_text_file(c.batch_file, bytes);
    // The script is written whole before launch, so the child never reads a half-written file.
    return launch(absolute_text(c.batch_file));
}

int follow_output(platform::ChildProcess& child,
                  const std::function<void(const std::string&)>& on_line,
                  const std::function<bool()>& keep_going, std::chrono::milliseconds tick) {
    using Read = platform::ChildProcess::Read;
    // The flag makes kill happen once; the loop still reads until End, so the output left after
    // the kill is shown and wait reaps the child.
    bool killed = false;
    std::string line;
    for (;;) {
        const Read r = child.read_line(line, tick);
        if (r == Read::End)
            break;
        if (r == Read::Line)
            on_line(trim(platform::from_output_encoding(line)));
        // Asked after every read that is not End, whether it brought a line or not.
        if (!killed && !keep_going()) {
            child.kill();
            killed = true;
        }
    }
    return child.wait();
}

namespace {

// busy is true while some thread is running this key's runs; waiting holds the runs queued
// meanwhile, oldest first.
struct Turns {
    bool busy = false;
    std::deque<std::function<void()>> waiting;
};

std::mutex turns_mutex;
// One entry per key ever used; entries are never erased.
std::map<std::string, Turns> turns;

}  // namespace

void take_turn(const std::string& key, std::function<void()> run) {
    {
        std::lock_guard<std::mutex> lock(turns_mutex);
        Turns& t = turns[key];
        // The caller returns at once without waiting; the thread already running this key picks
        // the queued run up later.
        if (t.busy) {
            t.waiting.push_back(std::move(run));
            return;
        }
        t.busy = true;
    }
    for (;;) {
        try {
            // The run is made with the lock released, so a run that itself calls take_turn with
            // the same key queues instead of deadlocking.
            run();
        } catch (...) {
            // A run reports its own failures; one that escapes must not stop the runs after it.
        }
        std::lock_guard<std::mutex> lock(turns_mutex);
        Turns& t = turns[key];
        // busy is cleared under the same lock that queueing takes, so a run queued at this moment
        // is never lost.
        if (t.waiting.empty()) {
            t.busy = false;
            return;
        }
        run = std::move(t.waiting.front());
        t.waiting.pop_front();
    }
}

}  // namespace kelva::conversion
