// The one interface through which every action talks to the user.
//
// Any thread may call it. The Qt adapter carries each call to the user-interface thread in the
// order issued and makes the caller wait where an answer is needed (a picked path, a closed box,
// an entry's text); a call made on the user-interface thread itself runs directly. Tests use a
// scripted fake that records every effect.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelva {

using WindowId = int;
inline constexpr WindowId kNoWindow = 0;
inline constexpr WindowId kLauncher = 1;
inline constexpr WindowId kWorkbench = 2;

// What a button does when pressed. Always called on the user-interface thread; an action that
// must run in the background is wrapped by its TH_ wrapper, which starts a worker and returns.
using Action = std::function<void()>;

enum class WidgetKind { Label, Entry, Radio, Check, Button, Image };
enum class Align { Natural, Left, Center };

// One widget of a dialog laid out on a grid.
struct DialogItem {
    WidgetKind kind = WidgetKind::Label;
    int row = 0;
    int column = 0;
    std::string text;     // label/radio/check/button text; an entry's placeholder text ("" = none);
                          // an image's file name
    std::string name;     // entries and check buttons: the name they are read by; radios: the group
    int value = 0;        // radio button: the value its group takes when it is chosen
    int width_chars = 0;  // buttons and entries: width in characters (0 = natural)
    Align align = Align::Natural;
    Action action;  // buttons

    static DialogItem label(int row, int col, std::string text, Align a = Align::Natural);
    static DialogItem entry(int row, int col, std::string name, std::string placeholder = {},
                            int width_chars = 0);
    static DialogItem radio(int row, int col, std::string text, std::string group, int value);
    static DialogItem check(int row, int col, std::string text, std::string name);
    static DialogItem button(int row, int col, std::string text, Action action,
                             int width_chars = 0);
};

// A top-level window described as data. Step dialogs: title "KELVA", the program icon, parent
// the workbench. All radio buttons of one group share one integer choice, 0 when it opens.
struct DialogLayout {
    std::string title = "KELVA";
    bool icon = true;  // "KELVAico.ico"
    WindowId parent = kWorkbench;
    std::vector<DialogItem> items;
};

struct PickerOptions {
    std::string title;   // "" = the toolkit's default
    std::string filter;  // "" = no file-type filter; else Qt-style "Text (*.txt)"
};

class Ui {
  public:
    virtual ~Ui() = default;

    // ---- feedback channels ----
    virtual void set_progress(int value) = 0;  // absolute, 0..100
    virtual void set_status(const std::string& text) = 0;
    // Appends text at the end of the history log exactly as given (callers pass the whole line,
    // ">>> ... " and its line break).
    virtual void append_history(const std::string& text) = 0;
    // Block the caller until the user has closed the box.
    virtual void info_box(const std::string& title, const std::string& text) = 0;
    virtual void error_box(const std::string& title, const std::string& text) = 0;

    // ---- pickers: a cancelled one gives "" (or an empty list) ----
    virtual std::string pick_file(const PickerOptions& o = {}) = 0;
    virtual std::vector<std::string> pick_files(const PickerOptions& o = {}) = 0;
    virtual std::string pick_folder(const PickerOptions& o = {}) = 0;

    // ---- placing widgets at fixed positions (x, y from the client area's top-left) ----
    virtual void place_label(WindowId w, int x, int y, const std::string& text) = 0;
    virtual void place_image(WindowId w, int x, int y, const std::string& file) = 0;
    // An entry pre-filled with its placeholder text, read back by name; width in pixels (0 = the
    // natural width). An entry placed again under the same name is a new entry: reading the name
    // reads the newest one.
    virtual void place_entry(WindowId w, int x, int y, int width, const std::string& name,
                             const std::string& placeholder) = 0;
    virtual void place_button(WindowId w, int x, int y, int width, int height,
                              const std::string& text, Action action) = 0;

    // ---- windows ----
    virtual WindowId open_dialog(const DialogLayout& dlg) = 0;
    virtual void close_window(WindowId w) = 0;
    virtual void open_about() = 0;      // the About window over the launcher
    virtual void open_workbench() = 0;  // builds and shows the workbench (the launcher stays open
                                        // until closed with close_window)
    virtual void quit() = 0;            // closes every window; the event loop ends

    // ---- console windows: the output of a child program, line by line as it comes ----
    // Opens a console window over the workbench (900 x 600, no title; "CMD :" above a text box
    // that starts with one empty line). When the user closes it with its own close button, the
    // window closes and on_user_close then runs on the user-interface thread; a close issued by
    // the program (close_window) does not run it.
    virtual WindowId open_console(Action on_user_close) = 0;
    // Appends a line break, then `line`, at the end of the console's text box. Nothing happens
    // once the console is closed.
    virtual void append_console(WindowId console, const std::string& line) = 0;
    // Called by an action that waits for something (a child program). On the user-interface
    // thread it handles the events that are waiting (repaints, clicks, calls carried from
    // workers) and returns; elsewhere it handles nothing. False once the program is ending
    // (quit): the caller then stops what it waits for and returns without further effects.
    virtual bool process_events() = 0;

    // ---- reading what the user entered ----
    virtual std::string entry_text(WindowId w, const std::string& name) = 0;
    virtual int choice(WindowId w, const std::string& group) = 0;
    virtual bool checked(WindowId w, const std::string& name) = 0;

    // ---- the desktop shell's "open": starts a program, shows a folder or opens a document in
    // its program, without waiting. False when the shell refuses the path.
    virtual bool shell_open(const std::string& path) = 0;
};

}  // namespace kelva
