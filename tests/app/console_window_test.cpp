// Console windows of the Convert menu in the real Qt shell: their layout, lines that appear while
// "   Run   " still waits on the user-interface thread, and the close button ending the child.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/workbench_window.hpp"
#include "app_test.hpp"
#include "conversion/actions.hpp"
#include "support/temp_dir.hpp"

namespace kelva::apptest {
namespace {

// A stand-in msconvert that writes one line, waits until the test makes "go" beside the
// msconverter folder, then writes a second line.
void install_stand_in(const std::string& app) {
    std::filesystem::create_directories(app + "/msconverter");
    std::ofstream(app + "/msconverter/msconvert")
        << "#!/bin/sh\necho '  one  '\ni=0\nwhile [ ! -e ../go ] && [ $i -lt 200 ]; do sleep 0.05; "
           "i=$((i+1)); done\necho two\n";
    std::filesystem::permissions(app + "/msconverter/msconvert", std::filesystem::perms::owner_all);
}

TEST(Console, RunShowsLinesWhileItWaitsOnTheUiThread) {
    Env env;
    test::TempDir app;
    install_stand_in(app.str());
    env.session.workdir = app.str();
    env.state.set<&SharedValues::ProjectName_file>(app.str());
    app::build_workbench(env.ui, env.session)->show();

    const QList<QWidget*> before = visible_windows();
    conversion::addational_formate_converter(env.session, conversion::system_launch());
    const QList<QWidget*> opened = new_windows(before);
    ASSERT_EQ(opened.size(), 1);
    QWidget* dialog = opened[0];
    for (QRadioButton* r : dialog->findChildren<QRadioButton*>())
        if (r->text() == "mzXML")
            r->click();
    env.ui.file_lists.push_back({QString::fromStdString(app.str() + "/a.d")});

    // While Run waits for the second line, a timer finds the console showing the first one.
    QString seen_while_running;
    QSize console_size;
    QString label;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = w->findChild<QPlainTextEdit*>();
            if (!w->isVisible() || w->parentWidget() == nullptr || box == nullptr)
                continue;
            if (box->toPlainText() == "\none" && seen_while_running.isEmpty()) {
                seen_while_running = box->toPlainText();
                console_size = w->size();
                label = w->findChild<QLabel*>()->text();
                std::ofstream(app.str() + "/go");
            }
        }
    });
    watch.start(10);
    BoxWatcher boxes;
    QPushButton* run = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "   Run   ")
            run = b;
    ASSERT_NE(run, nullptr);
    run->click();  // returns when the run is done

    EXPECT_EQ(seen_while_running, "\none");
    EXPECT_EQ(console_size, QSize(900, 600));
    EXPECT_EQ(label, "CMD :");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Result");
    EXPECT_EQ(boxes.seen[0].text, "Result  Saved");
    EXPECT_TRUE(new_windows(before + opened).isEmpty());  // the console closed after success
    EXPECT_TRUE(
        env.ui.history_widget()->toPlainText().endsWith(">>> file(s) is/are converted tomzXML\n"));
}

TEST(Console, CloseButtonTellsTheRunOnceAProgramCloseDoesNot) {
    Env env;
    app::build_workbench(env.ui, env.session)->show();
    int told = 0;
    const WindowId a = env.ui.open_console([&] { ++told; });
    const WindowId b = env.ui.open_console([&] { ++told; });
    env.ui.append_console(a, "x");
    env.ui.append_console(a, "");
    env.ui.append_console(a, "y z");
    EXPECT_EQ(env.ui.console_box(a)->toPlainText(), "\nx\n\ny z");

    env.ui.window(a)->close();  // the window's own close button
    ASSERT_TRUE(pump_until([&] { return told == 1; }));
    EXPECT_EQ(env.ui.window(a), nullptr);
    env.ui.append_console(a, "after");  // nothing happens once closed

    env.ui.close_window(b);
    pump_until([] { return false; }, 50);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(env.ui.window(b), nullptr);
}

}  // namespace
}  // namespace kelva::apptest
