// The Qt adapter of the Ui port: effects from workers arrive on the user-interface thread in the
// order issued, workers wait for answers, calls on the user-interface thread run directly, and
// step dialogs are built and read as described.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "app/workbench_window.hpp"
#include "app_test.hpp"
#include "support/temp_dir.hpp"

namespace kelva::apptest {
namespace {

QString history_text(Env& env) {
    return env.ui.history_widget()->toPlainText();
}

// Two hundred history lines, progress values and status texts are issued from a worker thread. The
// history must come out whole and in order.
TEST(QtUi, EffectsFromAWorkerArriveInOrder) {
    Env env;
    app::build_workbench(env.ui, env.session)->show();
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += ">>> line " + std::to_string(i) + "\n";
    std::vector<int> progress_seen;
    env.tasks.start([&] {
        for (int i = 0; i < 200; ++i) {
            env.ui.append_history(">>> line " + std::to_string(i) + "\n");
            // i % 101 keeps the progress within 0..100.
            env.ui.set_progress(i % 101);
            env.ui.set_status("at " + std::to_string(i));
        }
    });
    ASSERT_TRUE(pump_idle(env.tasks));
    EXPECT_EQ(history_text(env).toStdString(), expected);
    // The status text is the first QLabel in the workbench's client area.
    auto* status = env.ui.client_area(kWorkbench)->findChildren<QLabel*>().at(0);
    EXPECT_EQ(status->text(), "at 199");
    EXPECT_EQ(status->width(), status->sizeHint().width());  // resized to its new text
}

TEST(QtUi, TwoActionsAtOnceInterleaveEachInItsOwnOrder) {
    Env env;
    app::build_workbench(env.ui, env.session)->show();
    // A waits in a box; B is started while the box is up and runs to its end before the box is
    // closed: the window stays responsive and B is not held up by A.
    std::atomic<bool> b_done{false};
    bool b_done_while_box_shown = false;
    // This handler runs from the box's own event loop while A's worker is blocked in info_box.
    // Starting B here and pumping until it ends shows that B runs during A's wait.
    BoxWatcher boxes([&](QMessageBox* box) {
        env.tasks.start([&] {
            for (int i = 0; i < 50; ++i)
                env.ui.append_history(">>> B " + std::to_string(i) + "\n");
            b_done = true;
        });
        pump_until([&] { return b_done.load(); });
        b_done_while_box_shown = b_done.load() && box->isVisible();
        box->accept();
    });
    env.tasks.start([&] {
        env.ui.append_history(">>> A before\n");
        env.ui.info_box("A", "waiting");
        env.ui.append_history(">>> A after\n");
    });
    ASSERT_TRUE(pump_idle(env.tasks));
    EXPECT_TRUE(b_done_while_box_shown);
    const QStringList lines = history_text(env).split('\n', Qt::SkipEmptyParts);
    // 52 lines are expected: "A before", the 50 lines from B, and "A after".
    ASSERT_EQ(lines.size(), 52);
    EXPECT_EQ(lines.first(), ">>> A before");
    EXPECT_EQ(lines.last(), ">>> A after");
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(lines[i + 1], QString(">>> B %1").arg(i));
}

TEST(QtUi, WorkerWaitsForTheBoxToClose) {
    Env env;
    app::build_workbench(env.ui, env.session)->show();
    std::atomic<int> stage{0};
    int stage_while_shown = -1;
    // The 50 ms sleep gives the worker time to move on if it did not wait. stage_while_shown is
    // overwritten at each box, so the value checked is the one read while the second box was up.
    BoxWatcher boxes([&](QMessageBox* box) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stage_while_shown = stage.load();
        box->accept();
    });
    env.tasks.start([&] {
        env.ui.info_box("Result", "Result  Saved");
        stage = 1;
        env.ui.error_box("Error 3", "Something failed");
        stage = 2;
    });
    ASSERT_TRUE(pump_idle(env.tasks));
    EXPECT_EQ(stage.load(), 2);
    EXPECT_EQ(stage_while_shown, 1);  // while the second box was up the worker had not gone on
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.seen[0].title, "Result");
    EXPECT_EQ(boxes.seen[0].text, "Result  Saved");
    EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[1].title, "Error 3");
}

TEST(QtUi, PickersAnswerTheWorker) {
    Env env;
    // Each queue holds a real answer and then an empty one, taken in the order the picks below
    // ask.
    env.ui.files = {"/data/a.xlsx", ""};
    env.ui.file_lists = {{"/x/1.txt", "/x/2.txt"}, {}};
    env.ui.folders = {"/out", ""};
    std::vector<std::string> got;
    std::vector<std::vector<std::string>> lists;
    env.tasks.start([&] {
        got.push_back(env.ui.pick_file({"", "Excel (*.xlsx)"}));
        got.push_back(env.ui.pick_file());
        lists.push_back(env.ui.pick_files());
        lists.push_back(env.ui.pick_files());
        got.push_back(env.ui.pick_folder());
        got.push_back(env.ui.pick_folder());
    });
    ASSERT_TRUE(pump_idle(env.tasks));
    // The four string answers are two file picks and two folder picks; the file lists are checked
    // apart.
    EXPECT_EQ(got, (std::vector<std::string>{"/data/a.xlsx", "", "/out", ""}));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], (std::vector<std::string>{"/x/1.txt", "/x/2.txt"}));
    EXPECT_TRUE(lists[1].empty());
    EXPECT_EQ(env.ui.asked_on_ui_thread, std::vector<bool>(6, true));
    // Only the first pick passed a filter.
    EXPECT_EQ(env.ui.asked_options[0].filter, "Excel (*.xlsx)");
}

TEST(QtUi, RealFilePickerAnswersTheWorker) {
    // The toolkit's own dialog, answered by a timer as a user would.
    app::QtUi ui(data_dir());
    test::TempDir dir;
    const std::string file = dir.write("picked.csv", "a,b\n");
    std::string got = "unset";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The dialog is modal, so it is found as the active modal widget once the worker's request
        // has opened it on the UI thread.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectFile(QString::fromStdString(file));
        static_cast<QDialog*>(dialog)->accept();
    });
    poll.start(10);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        got = ui.pick_file();
        done = true;
    });
    const bool finished = pump_until([&] { return done.load(); }, 10000);
    // Rejecting the dialog makes pick_file return, so join below cannot hang.
    if (!finished) {  // do not leave the worker waiting on a dialog
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            d->reject();
        pump_until([&] { return done.load(); });
    }
    worker.join();
    ASSERT_TRUE(finished);
    // Canonical paths resolve links and relative parts, so two spellings of the same file compare
    // equal.
    EXPECT_EQ(QFileInfo(QString::fromStdString(got)).canonicalFilePath(),
              QFileInfo(QString::fromStdString(file)).canonicalFilePath());
}

TEST(QtUi, CallsOnTheUiThreadRunDirectly) {
    Env env;
    app::build_workbench(env.ui, env.session)->show();
    // Each effect is there as soon as the call returns, without running the event loop.
    env.ui.append_history(">>> direct\n");
    EXPECT_EQ(history_text(env), ">>> direct\n");
    env.ui.place_label(kWorkbench, 500, 250, "----->");
    QWidget* client = env.ui.client_area(kWorkbench);
    // The point (502, 253) lies just inside the label placed at (500, 250).
    auto* arrow = qobject_cast<QLabel*>(client->childAt(502, 253));
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->text(), "----->");
    // A box shown on the UI thread, closed by a timer.
    BoxWatcher boxes;
    // This returns only after the watcher's timer accepted the box from the box's own event loop,
    // so seen already holds it.
    env.ui.info_box("Note", "Note!! KELVA re-write the old result");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Note!! KELVA re-write the old result");
}

TEST(QtUi, PlacedWidgetsLieOnTopAndAreReadByName) {
    Env env;
    app::build_workbench(env.ui, env.session)->show();
    std::atomic<int> pressed{0};
    std::string read;
    env.tasks.start([&] {
        env.ui.place_label(kWorkbench, 500, 250, "----->");
        env.ui.place_label(kWorkbench, 500, 250, "----->");
        env.ui.place_entry(kWorkbench, 350, 460, 10, "e_blank", "Example: 3");
        env.ui.place_button(kWorkbench, 440, 340, 100, 30, "Run", [&] { ++pressed; });
        read = env.ui.entry_text(kWorkbench, "e_blank");
    });
    ASSERT_TRUE(pump_idle(env.tasks));
    EXPECT_EQ(read, "Example: 3");  // real text, not a hint
    QWidget* client = env.ui.client_area(kWorkbench);
    // Children are listed in creation order: the two arrows, the entry, then the button at the
    // end.
    const QObjectList kids = client->children();
    auto* button = qobject_cast<QPushButton*>(kids.last());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(440, 340, 100, 30));
    auto* entry = qobject_cast<QLineEdit*>(kids[kids.size() - 2]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pos(), QPoint(350, 460));
    auto* second_arrow = qobject_cast<QLabel*>(kids[kids.size() - 3]);
    auto* first_arrow = qobject_cast<QLabel*>(kids[kids.size() - 4]);
    ASSERT_NE(first_arrow, nullptr);
    ASSERT_NE(second_arrow, nullptr);
    EXPECT_EQ(first_arrow->pos(), second_arrow->pos());
    // Of two siblings at one place, the one created later is found on top.
    EXPECT_EQ(client->childAt(502, 253), second_arrow);  // the later one lies on top
    button->click();
    EXPECT_EQ(pressed.load(), 1);
    entry->setText("4");
    EXPECT_EQ(env.ui.entry_text(kWorkbench, "e_blank"), "4");
    // An unknown entry name reads as an empty string.
    EXPECT_EQ(env.ui.entry_text(kWorkbench, "no such entry"), "");
}

// A dialog with one widget of each kind; its "   OK   " button calls `ok`.
DialogLayout sample_dialog(std::function<void()> ok) {
    // The three radios share the group "db" with values 1, 2 and 111. The entry is 25 characters
    // wide.
    DialogLayout dlg;
    dlg.items = {
        DialogItem::label(0, 0, "HMDB HR"),
        DialogItem::radio(1, 0, "HMDB HR +ve", "db", 1),
        DialogItem::radio(2, 0, "HMDB HR -ve", "db", 2),
        DialogItem::radio(1, 1, "ReSpect +ve   ", "db", 111),
        DialogItem::entry(3, 0, "shift", "Example: 10", 25),
        DialogItem::check(3, 1, "Blank", "blank"),
        DialogItem::button(5, 0, "   OK   ", std::move(ok)),
    };
    return dlg;
}

TEST(QtUi, DialogOnAGrid) {
    Env env;
    app::build_workbench(env.ui, env.session)->show();
    WindowId id = kNoWindow;
    env.tasks.start([&] { id = env.ui.open_dialog(sample_dialog({})); });
    ASSERT_TRUE(pump_idle(env.tasks));

    QWidget* dialog = env.ui.window(id);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "KELVA");
    EXPECT_FALSE(dialog->windowIcon().isNull());
    EXPECT_EQ(dialog->parentWidget(), env.ui.window(kWorkbench));
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->count(), 7);
    // The positions follow the order of sample_dialog's items, including the radio placed back at
    // (1, 1).
    const int expected_cells[7][2] = {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {3, 0}, {3, 1}, {5, 0}};
    for (int i = 0; i < 7; ++i) {
        int row, col, rs, cs;
        grid->getItemPosition(i, &row, &col, &rs, &cs);
        EXPECT_EQ(row, expected_cells[i][0]) << i;
        EXPECT_EQ(col, expected_cells[i][1]) << i;
    }
    EXPECT_EQ(grid->itemAt(0)->alignment(), Qt::AlignCenter);   // labels centred
    EXPECT_TRUE(grid->itemAt(1)->alignment() & Qt::AlignLeft);  // radios at the left
    auto* entry = qobject_cast<QLineEdit*>(grid->itemAt(4)->widget());
    ASSERT_NE(entry, nullptr);
    // "25 characters" is checked as at least 25 widths of the digit 0 in the entry's font.
    EXPECT_GE(entry->width(), 25 * entry->fontMetrics().horizontalAdvance('0'));
}

TEST(QtUi, DialogReadByNameAndClosedByItsButton) {
    Env env;
    app::build_workbench(env.ui, env.session)->show();
    std::vector<bool> pressed_on_ui_thread;
    WindowId id = kNoWindow;
    const DialogLayout dlg = sample_dialog([&] {
        pressed_on_ui_thread.push_back(QThread::currentThread() == qApp->thread());
        env.ui.close_window(id);
    });
    int initial_choice = -1;
    std::string initial_entry;
    bool initial_check = true;
    env.tasks.start([&] {
        id = env.ui.open_dialog(dlg);
        initial_choice = env.ui.choice(id, "db");
        initial_entry = env.ui.entry_text(id, "shift");
        initial_check = env.ui.checked(id, "blank");
    });
    ASSERT_TRUE(pump_idle(env.tasks));
    // No radio starts checked, and the choice of the group reads 0, which none of the values 1, 2
    // or 111 use.
    EXPECT_EQ(initial_choice, 0);
    EXPECT_EQ(initial_entry, "Example: 10");
    EXPECT_FALSE(initial_check);

    QPointer<QWidget> dialog = env.ui.window(id);
    ASSERT_FALSE(dialog.isNull());
    QGridLayout* grid = qobject_cast<QGridLayout*>(dialog->layout());
    ASSERT_NE(grid, nullptr);
    // itemAt(3) is the "ReSpect +ve" radio, so the group's choice becomes its value 111. itemAt(2)
    // is "HMDB HR -ve", value 2.
    qobject_cast<QRadioButton*>(grid->itemAt(3)->widget())->click();
    EXPECT_EQ(env.ui.choice(id, "db"), 111);
    qobject_cast<QRadioButton*>(grid->itemAt(2)->widget())->click();
    EXPECT_EQ(env.ui.choice(id, "db"), 2);
    qobject_cast<QCheckBox*>(grid->itemAt(5)->widget())->click();
    EXPECT_TRUE(env.ui.checked(id, "blank"));
    qobject_cast<QLineEdit*>(grid->itemAt(4)->widget())->setText("12");
    EXPECT_EQ(env.ui.entry_text(id, "shift"), "12");

    // Each open is a new window.
    WindowId second = env.ui.open_dialog(dlg);
    EXPECT_NE(second, id);
    EXPECT_EQ(env.ui.choice(second, "db"), 0);

    // This is the first dialog's OK button. Its callback closes only `id`, which is checked
    // against `second` below.
    qobject_cast<QPushButton*>(grid->itemAt(6)->widget())->click();
    EXPECT_EQ(pressed_on_ui_thread, std::vector<bool>{true});
    // The QPointer becomes null once the widget is deleted, which shows the dialog was destroyed,
    // not just hidden.
    ASSERT_TRUE(pump_until([&] { return dialog.isNull(); }));  // closed and gone
    EXPECT_EQ(env.ui.window(id), nullptr);
    // Reading a closed dialog gives an empty string.
    EXPECT_EQ(env.ui.entry_text(id, "shift"), "");
    EXPECT_NE(env.ui.window(second), nullptr);
}

TEST(QtUi, FailureOnTheUiThreadReachesTheWorker) {
    // Without a session the workbench cannot be built; the worker that asked gets the exception
    // (the start gate reports it), and the user-interface thread goes on.
    app::QtUi ui(data_dir());
    std::atomic<bool> thrown{false}, done{false};
    std::thread worker([&] {
        try {
            // This runs on a plain thread, not a TaskRunner, so the exception is caught right
            // here.
            ui.open_workbench();
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        done = true;
    });
    const bool finished = pump_until([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(thrown.load());
    // The failed build leaves no workbench window registered.
    EXPECT_EQ(ui.window(kWorkbench), nullptr);
}

TEST(QtUi, DialogCloseButtonJustClosesIt) {
    Env env;
    app::build_workbench(env.ui, env.session)->show();
    DialogLayout dlg;
    dlg.items = {DialogItem::entry(0, 0, "name", "Example: mine")};
    const WindowId id = env.ui.open_dialog(dlg);
    QPointer<QWidget> dialog = env.ui.window(id);
    ASSERT_FALSE(dialog.isNull());
    // Closing through the window itself ends only the dialog; the workbench stays up.
    dialog->close();  // as its close button does
    ASSERT_TRUE(pump_until([&] { return dialog.isNull(); }));
    EXPECT_TRUE(env.ui.window(kWorkbench)->isVisible());
    EXPECT_EQ(env.ui.entry_text(id, "name"), "");
}

TEST(QtUi, ShellOpenRefusesMissingPaths) {
    Env env;
    // Both an empty path and a path that does not exist give false.
    EXPECT_FALSE(env.ui.shell_open(""));
    EXPECT_FALSE(env.ui.shell_open("/no/such/program/MV"));
}

}  // namespace
}  // namespace kelva::apptest
