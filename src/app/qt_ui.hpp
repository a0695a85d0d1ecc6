// The Qt adapter of the Ui port.
//
// Every call from a worker thread is carried to the user-interface thread (the thread this object
// lives on) as a blocking queued call: the worker waits until the effect has been carried out, so
// the effects of one action happen in the order it issued them, answers (picked paths, entry
// texts, a closed box) come back to it, and a worker that floods the log cannot run ahead of the
// window. A call made on the user-interface thread itself runs directly.
#pragma once

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "shell/ui.hpp"

namespace kelva {
struct Session;
}

namespace kelva::app {

// Files that lie beside the program and are loaded before the launcher is shown.
inline constexpr const char* kIconFile = "KELVAico.ico";
inline constexpr const char* kImageFiles[] = {"IM1.png", "IM2.png",       "IM3.png",
                                              "IM4.png", "KELVAlogo.png", "True.png"};

class QtUi : public QObject, public Ui {
    Q_OBJECT

  public:
    // workdir: the folder the images and the icon are read from by bare name.
    explicit QtUi(QString workdir = QStringLiteral("."), QObject* parent = nullptr);
    ~QtUi() override;

    // Loads the icon and every image. On failure returns false and names the file in *error.
    bool load_images(QString* error);
    QPixmap image(const QString& file);  // cached; loads on first use
    QIcon icon() const { return icon_; }
    QString workdir() const { return workdir_; }

    // The session whose actions the workbench's buttons and menu entries start.
    void attach(Session* session) { session_ = session; }

    // ---- window registry (user-interface thread only) ----
    // top: the window; client: the widget that positions are relative to (the central widget
    // of a main window). on_user_close: what the window's own close button does (nullptr: the
    // window just closes).
    void register_window(WindowId id, QWidget* top, QWidget* client,
                         std::function<void()> on_user_close = nullptr);
    QWidget* window(WindowId id) const;       // nullptr when closed or unknown
    QWidget* client_area(WindowId id) const;  // nullptr when closed or unknown
    // Closes every window as the program does (no close-button actions); the loop goes on.
    void close_all();
    void set_feedback(QProgressBar* progress, QLabel* status, QPlainTextEdit* history);
    QPlainTextEdit* history_widget() const { return history_; }
    // A widget registered by name on a window (entry, check button), for tests.
    QLineEdit* entry_widget(WindowId w, const std::string& name) const;
    QButtonGroup* group_widget(WindowId w, const std::string& group) const;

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
    // The text box of an open console, for tests; nullptr when closed or unknown.
    QPlainTextEdit* console_box(WindowId console) const;

    // Runs f on the user-interface thread and hands its result back: directly when called there,
    // otherwise as a blocking queued call. An exception thrown by f is rethrown to the caller.
    template <class F>
    auto on_ui(F&& f) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (QThread::currentThread() == thread())
            return f();
        std::exception_ptr failure;
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(
                this,
                [&] {
                    try {
                        f();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                },
                Qt::BlockingQueuedConnection);
            if (failure)
                std::rethrow_exception(failure);
        } else {
            R result{};
            QMetaObject::invokeMethod(
                this,
                [&] {
                    try {
                        result = f();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                },
                Qt::BlockingQueuedConnection);
            if (failure)
                std::rethrow_exception(failure);
            return result;
        }
    }

  protected:
    // What the user is asked; tests override these to answer without a modal dialog.
    virtual QString ask_open_file(QWidget* parent, const PickerOptions& o);
    virtual QStringList ask_open_files(QWidget* parent, const PickerOptions& o);
    virtual QString ask_folder(QWidget* parent, const PickerOptions& o);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct WindowRec {
        QPointer<QWidget> top;
        QPointer<QWidget> client;
        std::function<void()> on_user_close;
    };
    using Key = std::pair<WindowId, std::string>;

    void show_box(bool error, const std::string& title, const std::string& text);
    QWidget* picker_parent() const;
    void close_now(QWidget* top);
    void place(QWidget* widget, int x, int y);
    // One widget of dialog `id`, a child of `top`; `align` gets its place in the grid cell.
    QWidget* make_dialog_item(QWidget* top, WindowId id, const DialogItem& item,
                              Qt::Alignment& align);

    QString workdir_;
    QIcon icon_;
    QHash<QString, QPixmap> images_;
    Session* session_ = nullptr;
    std::map<WindowId, WindowRec> windows_;
    WindowId next_id_ = 100;
    std::map<Key, QPointer<QLineEdit>> entries_;
    std::map<Key, QPointer<QButtonGroup>> groups_;
    std::map<Key, QPointer<QCheckBox>> checks_;
    std::map<WindowId, QPointer<QPlainTextEdit>> consoles_;
    QPointer<QProgressBar> progress_;
    QPointer<QLabel> status_;
    QPointer<QPlainTextEdit> history_;
    bool closing_ = false;
    std::atomic<bool> ending_{false};  // quit() was called  // a close issued by the program, not
                                       // by the window's close button
};

// The program's look: the Windows "vista" theme where the toolkit has it, else Fusion; and, where
// the desktop's default font is wider than the Windows one the fixed layouts were made for, the
// largest size of it whose digits are no wider than 7 pixels.
void apply_look(QApplication& app);
QFont fit_font(QFont font);

// The text of a UTF-8 std::string as a QString, and back.
inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ss(const QString& s) {
    return s.toStdString();
}

}  // namespace kelva::app
