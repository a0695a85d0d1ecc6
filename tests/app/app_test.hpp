// What the Qt tests share: a QtUi whose pickers answer from a script, a session around it, and
// helpers that let the event loop run while background actions work.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_ui.hpp"
#include "platform/processes.hpp"
#include "shell/session.hpp"
#include "shell/shared_state.hpp"

namespace kelva::apptest {

// The folder where the build put the program and the files beside it.
inline QString data_dir() {
    return QStringLiteral(KELVA_DATA_BUILD_DIR);
}

// Pickers answer from queues; each question records whether it was asked on the UI thread.
class ScriptedUi : public app::QtUi {
  public:
    using app::QtUi::QtUi;
    std::deque<QString> files, folders;
    std::deque<QStringList> file_lists;
    std::vector<bool> asked_on_ui_thread;
    std::vector<PickerOptions> asked_options;

  protected:
    QString ask_open_file(QWidget*, const PickerOptions& o) override {
        note(o);
        return take(files);
    }
    QStringList ask_open_files(QWidget*, const PickerOptions& o) override {
        note(o);
        return take(file_lists);
    }
    QString ask_folder(QWidget*, const PickerOptions& o) override {
        note(o);
        return take(folders);
    }

  private:
    void note(const PickerOptions& o) {
        asked_on_ui_thread.push_back(QThread::currentThread() == qApp->thread());
        asked_options.push_back(o);
    }
    template <class Q>
    static typename Q::value_type take(Q& q) {
        if (q.empty())
            return {};
        auto v = q.front();
        q.pop_front();
        return v;
    }
};

// Processes that are never terminated nor started: the tests must not touch real programs.
class InertProcesses : public platform::Processes {
  public:
    std::vector<platform::ProcessInfo> list() override { return {}; }
    bool terminate(long long) override { return false; }
    long long current_pid() override { return 1; }
    std::string own_image_name() override { return {}; }
    bool start_and_wait(const std::string&) override { return false; }
};

struct Env {
    ScriptedUi ui{data_dir()};
    SharedState state;
    TaskRunner tasks;
    InertProcesses processes;
    Session session{ui, state, processes, tasks, data_dir().toStdString(), "/nonexistent"};

    Env();
    // A session whose working directory (the program's folder) is `workdir`.
    explicit Env(const QString& workdir);
    ~Env();  // closes every window, lets the workers end
};

// Runs the event loop until pred holds or timeout; returns pred().
bool pump_until(const std::function<bool()>& pred, int timeout_ms = 5000);
// Runs the event loop until no background action is running.
bool pump_idle(TaskRunner& tasks, int timeout_ms = 5000);
// The message box currently shown, or nullptr.
QMessageBox* shown_box();

// Answers message boxes as they appear. A box runs its own event loop, so it can only be seen
// from a timer: every few milliseconds the watcher hands the box shown, if any, to on_box, which
// inspects it and closes it (accept() by default).
class BoxWatcher {
  public:
    explicit BoxWatcher(std::function<void(QMessageBox*)> on_box = nullptr);
    ~BoxWatcher();
    struct Seen {
        QMessageBox::Icon icon;
        QString title, text;
    };
    std::vector<Seen> seen;

  private:
    std::function<void(QMessageBox*)> on_box_;
    QTimer* timer_;
};
// The visible top-level windows that are not in before.
QList<QWidget*> new_windows(const QList<QWidget*>& before);
// Visible top-level windows.
QList<QWidget*> visible_windows();

}  // namespace kelva::apptest
