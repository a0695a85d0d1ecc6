// The Qt tests run on the offscreen platform with one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <thread>

#include "app_test.hpp"

namespace kelva::apptest {

// Loading the images only records a test failure, so the test still runs and can report more.
Env::Env() {
    ui.attach(&session);
    QString error;
    if (!ui.load_images(&error))
        ADD_FAILURE() << error.toStdString();
}

// The default member initializers are replaced so that both ui and session use workdir instead of
// data_dir(). ui is declared before session, so it exists when session takes a reference to it.
Env::Env(const QString& workdir)
    : ui(workdir), session{ui, state, processes, tasks, workdir.toStdString(), "/nonexistent"} {
    ui.attach(&session);
    QString error;
    if (!ui.load_images(&error))
        ADD_FAILURE() << error.toStdString();
}

BoxWatcher::BoxWatcher(std::function<void(QMessageBox*)> on_box)
    : on_box_(std::move(on_box)), timer_(new QTimer) {
    // The property marks a box already handled, so a box that stays up across several ticks is
    // recorded and answered once.
    QObject::connect(timer_, &QTimer::timeout, [this] {
        QMessageBox* box = shown_box();
        if (!box || box->property("kelva_seen").toBool())
            return;
        box->setProperty("kelva_seen", true);
        seen.push_back({box->icon(), box->windowTitle(), box->text()});
        if (on_box_)
            on_box_(box);
        else
            box->accept();
    });
    // Every 5 ms, the timer fires from whatever event loop is running, including the one a box
    // runs itself.
    timer_->start(5);
}

BoxWatcher::~BoxWatcher() {
    // The timer has no parent; deleting it stops the ticks before the watcher's members go away.
    delete timer_;
}

Env::~Env() {
    // Answer any box a worker still waits for, then close every window.
    {
        // The watcher lives only in this block, so boxes are answered until the workers are idle
        // and not during the teardown below.
        BoxWatcher answer_all;
        pump_idle(tasks);
    }
    ui.close_all();
    QApplication::processEvents();
    // Windows over other windows die with them; delete each one only while it still lives.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.push_back(w);
    // The QPointer is null if an earlier delete already took this window down with its parent.
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
}

bool pump_until(const std::function<bool()>& pred, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // pred is checked before the deadline, so a late success still returns true. Each turn handles
    // events for up to 10 ms and then sleeps 1 ms.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool pump_idle(TaskRunner& tasks, int timeout_ms) {
    return pump_until([&] { return tasks.running() == 0; }, timeout_ms);
}

QMessageBox* shown_box() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

QList<QWidget*> visible_windows() {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out.push_back(w);
    return out;
}

QList<QWidget*> new_windows(const QList<QWidget*>& before) {
    QList<QWidget*> out;
    for (QWidget* w : visible_windows())
        if (!before.contains(w))
            out.push_back(w);
    return out;
}

}  // namespace kelva::apptest

int main(int argc, char** argv) {
    // Offscreen is used only when no platform was chosen, so the tests can still run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication is created before gtest starts and lives for every test in the run.
    QApplication app(argc, argv);
    kelva::app::apply_look(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
