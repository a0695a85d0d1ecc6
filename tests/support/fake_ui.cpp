/*
 * Implements the scripted Ui for tests. Each Ui call takes mutex_, updates the state that the
 * queries read back and appends one text to effects_ through record, which wakes wait_for.
 * Scripting calls fill queues and maps before actions read them, and pickers take their answers
 * first in, first out. Dialogs and consoles share one id counter that starts at 100. Button and
 * console-close actions are copied under the lock and run after it is released, so they may call
 * back into the fake.
 */
#include "support/fake_ui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace kelva::test {

// Callers already hold mutex_, so locking here would deadlock. The notify wakes every wait_for so
// it can re-check its prefix.
void FakeUi::record(std::string e) {
    effects_.push_back(std::move(e));
    changed_.notify_all();
}

void FakeUi::queue_file(std::string path) {
    std::lock_guard l(mutex_);
    files_.push_back(std::move(path));
}
void FakeUi::queue_files(std::vector<std::string> paths) {
    std::lock_guard l(mutex_);
    file_lists_.push_back(std::move(paths));
}
void FakeUi::queue_folder(std::string path) {
    std::lock_guard l(mutex_);
    folders_.push_back(std::move(path));
}
void FakeUi::set_entry(WindowId w, const std::string& name, const std::string& text) {
    std::lock_guard l(mutex_);
    entries_[{w, name}] = text;
}
void FakeUi::set_choice(WindowId w, const std::string& group, int value) {
    std::lock_guard l(mutex_);
    choices_[{w, group}] = value;
}
void FakeUi::set_checked(WindowId w, const std::string& name, bool on) {
    std::lock_guard l(mutex_);
    checks_[{w, name}] = on;
}
void FakeUi::refuse_shell_open(const std::string& path) {
    std::lock_guard l(mutex_);
    refused_.push_back(path);
}

void FakeUi::close_console_on_line(const std::string& line) {
    std::lock_guard l(mutex_);
    close_on_lines_.push_back(line);
}

// The action is copied under the lock and called after it is released, since it may itself call
// back into this object.
void FakeUi::press(WindowId w, const std::string& button_text) {
    Action a;
    {
        std::lock_guard l(mutex_);
        auto it = buttons_.find({w, button_text});
        if (it == buttons_.end()) {
            ADD_FAILURE() << "no button \"" << button_text << "\" on window " << w;
            return;
        }
        a = it->second;
    }
    if (a)
        a();
}

std::vector<std::string> FakeUi::effects() const {
    std::lock_guard l(mutex_);
    return effects_;
}
std::vector<std::string> FakeUi::effects_starting(const std::string& prefix) const {
    std::lock_guard l(mutex_);
    std::vector<std::string> out;
    for (const auto& e : effects_)
        if (e.rfind(prefix, 0) == 0)
            out.push_back(e);
    return out;
}
// Takes no lock of its own, because effects_starting does. substr(9) skips the 9 characters of
// "progress ", so "progress 50" gives 50.
std::vector<int> FakeUi::progress_values() const {
    std::vector<int> out;
    for (const auto& e : effects_starting("progress "))
        out.push_back(std::stoi(e.substr(9)));
    return out;
}
std::vector<std::string> FakeUi::history() const {
    std::lock_guard l(mutex_);
    return history_;
}
std::string FakeUi::status() const {
    std::lock_guard l(mutex_);
    return status_;
}
int FakeUi::progress() const {
    std::lock_guard l(mutex_);
    return progress_;
}
WindowId FakeUi::last_dialog() const {
    std::lock_guard l(mutex_);
    return last_dialog_;
}
DialogLayout FakeUi::dialog(WindowId w) const {
    std::lock_guard l(mutex_);
    auto it = dialogs_.find(w);
    return it == dialogs_.end() ? DialogLayout{} : it->second;
}
bool FakeUi::is_open(WindowId w) const {
    std::lock_guard l(mutex_);
    auto it = open_.find(w);
    return it != open_.end() && it->second;
}
void FakeUi::clear_effects() {
    std::lock_guard l(mutex_);
    effects_.clear();
}
std::string FakeUi::console_text(WindowId console) const {
    std::lock_guard l(mutex_);
    auto it = console_text_.find(console);
    return it == console_text_.end() ? std::string{} : it->second;
}
int FakeUi::events_processed() const {
    std::lock_guard l(mutex_);
    return events_processed_;
}
bool FakeUi::wait_for(const std::string& prefix, int timeout_ms) const {
    std::unique_lock l(mutex_);
    // The predicate runs under the lock at the start and after each record; false means no
    // matching effect came within timeout_ms.
    return changed_.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] {
        return std::any_of(effects_.begin(), effects_.end(),
                           [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    });
}

void FakeUi::set_progress(int value) {
    std::lock_guard l(mutex_);
    progress_ = value;
    record("progress " + std::to_string(value));
}
void FakeUi::set_status(const std::string& text) {
    std::lock_guard l(mutex_);
    status_ = text;
    record("status " + text);
}
void FakeUi::append_history(const std::string& text) {
    std::lock_guard l(mutex_);
    history_.push_back(text);
    record("history " + text);
}
void FakeUi::info_box(const std::string& title, const std::string& text) {
    std::lock_guard l(mutex_);
    record("info " + title + "|" + text);
}
void FakeUi::error_box(const std::string& title, const std::string& text) {
    std::lock_guard l(mutex_);
    record("error " + title + "|" + text);
}
std::string FakeUi::pick_file(const PickerOptions&) {
    std::lock_guard l(mutex_);
    record("pick_file");
    // An empty queue answers with the empty string, and the call is still recorded.
    if (files_.empty())
        return {};
    auto f = files_.front();
    files_.pop_front();
    return f;
}
std::vector<std::string> FakeUi::pick_files(const PickerOptions&) {
    std::lock_guard l(mutex_);
    record("pick_files");
    if (file_lists_.empty())
        return {};
    auto f = file_lists_.front();
    file_lists_.pop_front();
    return f;
}
std::string FakeUi::pick_folder(const PickerOptions&) {
    std::lock_guard l(mutex_);
    record("pick_folder");
    if (folders_.empty())
        return {};
    auto f = folders_.front();
    folders_.pop_front();
    return f;
}
void FakeUi::place_label(WindowId w, int x, int y, const std::string& text) {
    std::lock_guard l(mutex_);
    record("label " + std::to_string(w) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
           text);
}
void FakeUi::place_image(WindowId w, int x, int y, const std::string& file) {
    std::lock_guard l(mutex_);
    record("image " + std::to_string(w) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
           file);
}
void FakeUi::place_entry(WindowId w, int x, int y, int, const std::string& name,
                         const std::string& placeholder) {
    std::lock_guard l(mutex_);
    // The placeholder becomes the entry's text, replacing any text set with set_entry for this
    // window and name.
    entries_[{w, name}] = placeholder;
    record("entry " + std::to_string(w) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
           name);
}
void FakeUi::place_button(WindowId w, int x, int y, int, int, const std::string& text,
                          Action action) {
    std::lock_guard l(mutex_);
    // Keyed by window and text, so a later button with the same text on that window replaces the
    // earlier action.
    buttons_[{w, text}] = std::move(action);
    record("button " + std::to_string(w) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
           text);
}
WindowId FakeUi::open_dialog(const DialogLayout& dlg) {
    std::lock_guard l(mutex_);
    // Ids come from the counter shared with open_console, so the first window opened gets 100.
    WindowId id = next_id_++;
    dialogs_[id] = dlg;
    open_[id] = true;
    last_dialog_ = id;
    for (const auto& item : dlg.items) {
        if (item.kind == WidgetKind::Button)
            buttons_[{id, item.text}] = item.action;
        if (item.kind == WidgetKind::Entry)
            entries_.try_emplace({id, item.name}, item.text);
    }
    record("dialog " + std::to_string(id));
    return id;
}
void FakeUi::close_window(WindowId w) {
    std::lock_guard l(mutex_);
    // Only marks the window closed: its layout and buttons stay, so dialog and press still find
    // them.
    open_[w] = false;
    record("close " + std::to_string(w));
}
void FakeUi::open_about() {
    std::lock_guard l(mutex_);
    record("about");
}
void FakeUi::open_workbench() {
    std::lock_guard l(mutex_);
    open_[kWorkbench] = true;
    record("workbench");
}
void FakeUi::quit() {
    std::lock_guard l(mutex_);
    // Every known window is marked closed, and ending_ makes each later process_events return
    // false.
    for (auto& [id, on] : open_)
        on = false;
    ending_ = true;
    record("quit");
}
std::string FakeUi::entry_text(WindowId w, const std::string& name) {
    std::lock_guard l(mutex_);
    auto it = entries_.find({w, name});
    return it == entries_.end() ? std::string{} : it->second;
}
int FakeUi::choice(WindowId w, const std::string& group) {
    std::lock_guard l(mutex_);
    auto it = choices_.find({w, group});
    // Groups never set with set_choice answer 0.
    return it == choices_.end() ? 0 : it->second;
}
bool FakeUi::checked(WindowId w, const std::string& name) {
    std::lock_guard l(mutex_);
    auto it = checks_.find({w, name});
    return it != checks_.end() && it->second;
}
bool FakeUi::shell_open(const std::string& path) {
    std::lock_guard l(mutex_);
    record("shell_open " + path);
    // The call is recorded even when refused; only paths given to refuse_shell_open answer false.
    return std::find(refused_.begin(), refused_.end(), path) == refused_.end();
}

WindowId FakeUi::open_console(Action on_user_close) {
    std::lock_guard l(mutex_);
    WindowId id = next_id_++;
    open_[id] = true;
    console_close_[id] = std::move(on_user_close);
    // Creates the console's text as empty so it exists before any line arrives.
    console_text_[id];
    record("console " + std::to_string(id));
    return id;
}
void FakeUi::append_console(WindowId console, const std::string& line) {
    Action user_close;
    {
        std::lock_guard l(mutex_);
        // operator[] adds an unknown id as closed, so lines sent to unknown or closed consoles are
        // dropped without a record.
        if (!open_[console])
            return;
        // Each line gets a break before it, so lines a then b leave "\na\nb".
        console_text_[console] += "\n" + line;
        record("console_line " + std::to_string(console) + " " + line);
        if (std::find(close_on_lines_.begin(), close_on_lines_.end(), line) ==
            close_on_lines_.end())
            return;
        // After a matching line the console is closed, so only the first such line triggers the
        // close action, which runs after the lock is released.
        open_[console] = false;
        record("user_close " + std::to_string(console));
        user_close = console_close_[console];
    }
    if (user_close)
        user_close();
}
bool FakeUi::process_events() {
    std::lock_guard l(mutex_);
    // Counts every call, including those after quit.
    ++events_processed_;
    return !ending_;
}

}  // namespace kelva::test
