// A scripted stand-in for the user: records every effect an action issues, in order, and answers
// pickers from a script. Thread-safe: background actions call it from their workers.
//
// Effects are recorded as one text each:
//   "progress 50", "status Loading", "history >>> Loading\n", "info Title|Text",
//   "error Title|Text", "pick_file", "pick_files", "pick_folder",
//   "label W x y text", "image W x y file", "entry W x y name", "button W x y text",
//   "dialog W", "close W", "about", "workbench", "quit", "shell_open path",
//   "console W", "console_line W text", "user_close W" (the user closed console W)
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/ui.hpp"

namespace kelva::test {

class FakeUi : public Ui {
  public:
    // ---- script ----
    void queue_file(std::string path);                 // next pick_file answer
    void queue_files(std::vector<std::string> paths);  // next pick_files answer
    void queue_folder(std::string path);               // next pick_folder answer
    void set_entry(WindowId w, const std::string& name, const std::string& text);
    void set_choice(WindowId w, const std::string& group, int value);
    void set_checked(WindowId w, const std::string& name, bool on);
    // Paths the shell refuses to open.
    void refuse_shell_open(const std::string& path);
    // When a console receives a line equal to `line`, the user closes that console with its
    // close button (its on_user_close runs on the calling thread).
    void close_console_on_line(const std::string& line);

    // Presses the button with this text on window w, on the calling thread (which then plays the
    // user-interface thread). Fails the test if there is no such button.
    void press(WindowId w, const std::string& button_text);

    // ---- what happened ----
    std::vector<std::string> effects() const;
    std::vector<std::string> effects_starting(const std::string& prefix) const;  // prefix kept
    std::vector<int> progress_values() const;
    std::vector<std::string> history() const;  // appended texts
    std::string status() const;                // current status text
    int progress() const;
    WindowId last_dialog() const;  // kNoWindow if none was opened
    DialogLayout dialog(WindowId w) const;
    bool is_open(WindowId w) const;
    void clear_effects();
    // The text box of a console: a line break before every line received.
    std::string console_text(WindowId console) const;
    // How often process_events was called.
    int events_processed() const;

    // Waits (up to a few seconds) until an effect starting with prefix has been recorded.
    bool wait_for(const std::string& prefix, int timeout_ms = 5000) const;

    // ---- Ui ----
    void set_progress(int value) override;
    void set_status(const std::string& text) override;
    void append_history(const std::string& text) override;
    void info_box(const std::string& title, const std::string& text) override;
    void error_box(const std::string& title, const std::string& text) override;
    std::string pick_file(const PickerOptions& o = {}) override;
    std::vector<std::string> pick_files(const PickerOptions& o = {}) override;
    std::string pick_folder(const PickerOptions& o = {}) override;
    void place_label(WindowId w, int x, int y, const std::string& text) override;
    void place_image(WindowId w, int x, int y, const std::string& file) override;
    void place_entry(WindowId w, int x, int y, int width, const std::string& name,
                     const std::string& placeholder) override;
    void place_button(WindowId w, int x, int y, int width, int height, const std::string& text,
                      Action action) override;
    WindowId open_dialog(const DialogLayout& dlg) override;
    void close_window(WindowId w) override;
    void open_about() override;
    void open_workbench() override;
    void quit() override;
    std::string entry_text(WindowId w, const std::string& name) override;
    int choice(WindowId w, const std::string& group) override;
    bool checked(WindowId w, const std::string& name) override;
    bool shell_open(const std::string& path) override;
    WindowId open_console(Action on_user_close) override;
    void append_console(WindowId console, const std::string& line) override;
    bool process_events() override;

  private:
    void record(std::string e);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> effects_;
    std::deque<std::string> files_, folders_;
    std::deque<std::vector<std::string>> file_lists_;
    std::map<std::pair<WindowId, std::string>, std::string> entries_;
    std::map<std::pair<WindowId, std::string>, int> choices_;
    std::map<std::pair<WindowId, std::string>, bool> checks_;
    std::map<std::pair<WindowId, std::string>, Action> buttons_;
    std::map<WindowId, DialogLayout> dialogs_;
    std::map<WindowId, bool> open_;
    std::vector<std::string> refused_;
    std::vector<std::string> close_on_lines_;
    std::map<WindowId, Action> console_close_;
    std::map<WindowId, std::string> console_text_;
    int events_processed_ = 0;
    bool ending_ = false;
    std::vector<std::string> history_;
    std::string status_;
    int progress_ = 0;
    WindowId next_id_ = 100;
    WindowId last_dialog_ = kNoWindow;
};

}  // namespace kelva::test
