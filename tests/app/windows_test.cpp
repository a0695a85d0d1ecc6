// The launcher, the About window and the workbench as the user sees them: sizes, every element's
// place, text and creation order, the menu bar and the feedback channels at start.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextOption>
#include <QTimer>

#include "app/launcher_window.hpp"
#include "app/workbench_window.hpp"
#include "app_test.hpp"
#include "shell/actions.hpp"
#include "support/temp_dir.hpp"

namespace kelva::apptest {
namespace {

// One expected child: kind, text (labels, buttons) or image file, position, size (-1: the
// widget's natural size in that direction).
struct Element {
    // The kind decides which extra type checks `expect_elements` runs. A kind not handled there
    // gets only the position, visibility and size checks.
    const char* kind;  // "label", "image", "button", "hline", "vline", "progress", "text"
    // For "image" this names the file that is looked up through `ui.image`. For lines, progress
    // bars and text edits it is left empty and never read.
    QString text;
    // A width or height of -1, or any other negative value, is compared with the natural size. The
    // workbench test uses -2 as a marker that it swaps for the widget's own size before the check.
    int x, y, w, h;
};

// Collects the direct child widgets of `parent` and skips any that are windows of their own, such
// as dialogs parented to it. They come in `children()` order, which is the order of creation
// unless a child is raised or lowered. Every index into `kids` in these tests relies on that
// order.
QList<QWidget*> child_widgets(QWidget* parent) {
    QList<QWidget*> out;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            out.push_back(w);
    return out;
}

// Checks the children of `parent` one by one against `expected`, index by index. For each child it
// checks position and visibility, then the type and text for its kind, then the width and height.
void expect_elements(app::QtUi& ui, QWidget* parent, const std::vector<Element>& expected) {
    const QList<QWidget*> kids = child_widgets(parent);
    // The counts must match first, or every later index would compare the wrong widgets. `ASSERT`
    // here ends only this helper, and the calling test goes on.
    ASSERT_EQ(kids.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Element& e = expected[i];
        QWidget* w = kids[static_cast<qsizetype>(i)];
        // The trace numbers elements from 1 and carries the kind and text, so a failure names
        // which expected entry failed.
        SCOPED_TRACE(::testing::Message() << "element " << i + 1 << " " << e.kind << " \""
                                          << e.text.toStdString() << "\"");
        EXPECT_EQ(w->pos(), QPoint(e.x, e.y));
        // `isVisibleTo` asks whether the child would be visible together with `parent`, whether or
        // not it has been hidden on its own.
        EXPECT_TRUE(w->isVisibleTo(parent));
        const QString kind = QString::fromLatin1(e.kind);
        // The natural size is the `sizeHint` by default. For images it is replaced with the
        // pixmap's own size.
        QSize natural = w->sizeHint();
        if (kind == "label") {
            auto* l = qobject_cast<QLabel*>(w);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->text(), e.text);
            EXPECT_TRUE(l->autoFillBackground());  // a later label hides what lies under it
        } else if (kind == "image") {
            auto* l = qobject_cast<QLabel*>(w);
            ASSERT_NE(l, nullptr);
            // A null pixmap means the image was never loaded, so the comparison would mean
            // nothing.
            const QPixmap expected_pm = ui.image(e.text);
            ASSERT_FALSE(expected_pm.isNull());
            // The pixmaps are compared through `QImage`, which compares pixel contents.
            EXPECT_EQ(l->pixmap().toImage(), expected_pm.toImage());
            natural = expected_pm.size();
        } else if (kind == "button") {
            auto* b = qobject_cast<QPushButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), e.text);
        } else if (kind == "hline" || kind == "vline") {
            auto* f = qobject_cast<QFrame*>(w);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->frameShape(), kind == "hline" ? QFrame::HLine : QFrame::VLine);
        } else if (kind == "progress") {
            ASSERT_NE(qobject_cast<QProgressBar*>(w), nullptr);
        } else if (kind == "text") {
            ASSERT_NE(qobject_cast<QPlainTextEdit*>(w), nullptr);
        }
        // For example, `{"button", "   About   ", 380, 120, 120, -1}` requires a width of exactly
        // 120 and a height equal to the button's `sizeHint` height.
        if (e.w >= 0)
            EXPECT_EQ(w->width(), e.w);
        else
            EXPECT_EQ(w->width(), natural.width());
        if (e.h >= 0)
            EXPECT_EQ(w->height(), e.h);
        else
            EXPECT_EQ(w->height(), natural.height());
    }
}

// A window whose minimum and maximum both equal its current size cannot be resized.
void expect_fixed(QWidget* w, QSize size) {
    EXPECT_EQ(w->size(), size);
    EXPECT_EQ(w->minimumSize(), size);
    EXPECT_EQ(w->maximumSize(), size);
}

TEST(Launcher, ElementsInOrderAtTheirPlaces) {
    Env env;
    QWidget* launcher = app::build_launcher(env.ui, env.session);
    launcher->show();
    EXPECT_EQ(launcher->windowTitle(), "KELVA");
    EXPECT_FALSE(launcher->windowIcon().isNull());
    expect_fixed(launcher, QSize(600, 550));
    // Building the launcher registers it with the UI under `kLauncher`.
    EXPECT_EQ(env.ui.window(kLauncher), launcher);

    // The three intro lines are joined with newlines. The version line keeps its leading blank
    // here, the same as `kIntroVersion` in the next test.
    const QString intro = QString::fromUtf8(app::kIntroName) + "\n" +
                          QString::fromUtf8(app::kIntroCredit) + "\n" + " Version 1.0.0";
    // This order is the creation order. For example, the underscore rules come first, then the
    // images, then the intro, and the step buttons come last.
    expect_elements(env.ui, launcher,
                    {
                        {"label", QString(200, '_'), 0, 380, -1, -1},
                        {"label", QString(80, '_'), 0, 400, -1, -1},
                        {"label", "This project is supported and powered by:", 350, 405, -1, -1},
                        {"image", "IM1.png", 0, 425, -1, -1},
                        {"image", "IM2.png", 150, 495, -1, -1},
                        {"image", "IM4.png", 300, 495, -1, -1},
                        {"image", "IM3.png", 0, 495, -1, -1},
                        {"label", intro, 40, 10, -1, -1},
                        {"label", "Citation: ", 10, 330, -1, -1},
                        {"hline", "", 30, 100, 530, 1},
                        {"button", "   About   ", 380, 120, 120, -1},
                        {"button", "   Open documentation File   ", 355, 200, 170, -1},
                        {"vline", "", 300, 100, 1, 183},
                        {"button", "1. Check Requirements   ", 55, 120, 130, -1},
                        {"button", "2. Choose Output Folder   ", 55, 180, 140, -1},
                        {"button", "3. Start the software   ", 55, 240, 120, -1},
                    });
}

TEST(Launcher, IntroductionLines) {
    const QString first = QString::fromUtf8(app::kIntroName);
    EXPECT_TRUE(first.startsWith("KELVA  ( "));
    EXPECT_TRUE(first.contains(" ), is a software for SWATH analysis."));
    EXPECT_TRUE(first.endsWith(", is a software for SWATH analysis."));
    EXPECT_TRUE(QString::fromUtf8(app::kIntroCredit).startsWith(" Developed at "));
    EXPECT_EQ(QString::fromUtf8(app::kIntroVersion), " Version 1.0.0");
}

// The three placed items are created after the launcher's 16 elements, so they sit at indexes 16,
// 17 and 18. `childAt` returns the topmost child, which is the one created last.
TEST(Launcher, PlacedFeedbackLiesOnTop) {
    Env env;
    QWidget* launcher = app::build_launcher(env.ui, env.session);
    launcher->show();
    env.ui.place_label(kLauncher, 55, 145, "Searching for the requirements, Please Wait");
    env.ui.place_label(kLauncher, 55, 150, std::string(76, ' '));
    env.ui.place_image(kLauncher, 185, 105, "True.png");
    const QList<QWidget*> kids = child_widgets(launcher);
    // 16 launcher elements plus the two placed labels and the one placed image make 19.
    ASSERT_EQ(kids.size(), 19);
    auto* blank = qobject_cast<QLabel*>(kids[17]);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->text(), QString(76, ' '));
    // The blank label covers the searching label where they overlap; the tick covers the button.
    EXPECT_EQ(launcher->childAt(60, 152), blank);
    EXPECT_EQ(launcher->childAt(190, 110), kids[18]);
    EXPECT_EQ(kids[18]->size(), env.ui.image("True.png").size());
}

// Each call to `About` opens a new window. After two calls, exactly two windows must be new
// compared with the snapshot taken before.
TEST(About, EachPressOpensOneMoreWindow) {
    Env env;
    QWidget* launcher = app::build_launcher(env.ui, env.session);
    launcher->show();
    const QList<QWidget*> before = visible_windows();
    About(env.session);
    About(env.session);
    const QList<QWidget*> abouts = new_windows(before);
    ASSERT_EQ(abouts.size(), 2);
    QWidget* about = abouts[0];
    expect_fixed(about, QSize(810, 200));
    QLabel* logo = nullptr;
    QLabel* message = nullptr;
    for (QWidget* w : child_widgets(about)) {
        auto* l = qobject_cast<QLabel*>(w);
        ASSERT_NE(l, nullptr);
        (l->pixmap().isNull() ? message : logo) = l;
    }
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(logo->pos(), QPoint(670, 40));
    EXPECT_EQ(logo->size(), env.ui.image("KELVAlogo.png").size());
    EXPECT_EQ(message->pos(), QPoint(10, 10));
    EXPECT_EQ(message->font().family(), "times");
    EXPECT_EQ(message->font().pointSize(), 14);
    EXPECT_TRUE(message->wordWrap());
    const QStringList lines = message->text().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QString::fromUtf8(app::kIntroName));
    // The About text drops the leading blank of the credit line. That blank is `" Developed at
    // "`'s first character.
    EXPECT_EQ(lines[1], QString::fromUtf8(app::kIntroCredit).mid(1));
    EXPECT_TRUE(lines[2].contains("Windows"));
    EXPECT_EQ(lines[3], "Version 1.0.0");
    // The whole text is shown, left of the logo.
    EXPECT_LE(message->x() + message->width(), 670);
    // A height of at least `heightForWidth` means all the wrapped lines fit at the label's present
    // width.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    EXPECT_LE(message->y() + message->height(), 200);
}

// Builds a frame title as 11 underscores, the name, then `trailing` underscores. For example,
// `frame("DataBases", 139)` is 11 + 9 + 139 = 159 characters long.
QString frame(const char* name, int trailing) {
    return QString(11, '_') + name + QString(trailing, '_');
}

// The workbench as "3. Start the software   " opens it in the launcher's place, output folder
// "/out"; `launcher` (if given) gets the launcher window.
QMainWindow* start_workbench(Env& env, QWidget** launcher = nullptr) {
    // The project name is set before the launcher is built. `Start_the_software` then takes it as
    // the output folder, which the workbench test checks is "/out".
    env.state.set<&SharedValues::ProjectName>(std::string("/out"));
    QWidget* shown = app::build_launcher(env.ui, env.session);
    shown->show();
    if (launcher)
        *launcher = shown;
    Start_the_software(env.session);
    // This yields null when no workbench is registered or it is not a `QMainWindow`, so callers
    // check for null.
    return qobject_cast<QMainWindow*>(env.ui.window(kWorkbench));
}

TEST(Workbench, WindowAndElementsAtStart) {
    Env env;
    QWidget* launcher = nullptr;
    QMainWindow* wb = start_workbench(env, &launcher);

    // Starting the workbench hides the launcher and removes its registration.
    EXPECT_FALSE(launcher->isVisible());
    EXPECT_EQ(env.ui.window(kLauncher), nullptr);
    ASSERT_NE(wb, nullptr);
    EXPECT_TRUE(wb->isVisible());
    EXPECT_EQ(wb->windowTitle(), "KELVA");
    EXPECT_FALSE(wb->windowIcon().isNull());
    QWidget* client = env.ui.client_area(kWorkbench);
    ASSERT_EQ(client, wb->centralWidget());
    expect_fixed(client, QSize(1350, 650));
    // Equal minimum and maximum sizes on the main window fix its size, in addition to the fixed
    // client area.
    EXPECT_EQ(wb->minimumSize(), wb->maximumSize());  // not resizable
    EXPECT_EQ(env.session.output_folder(), "/out");

    // A -2 entry is replaced below with the widget's actual size. The frame labels use `{-2, -1}`:
    // their width is taken as it is, and their height is still checked against the natural height.
    std::vector<Element> expected = {
        {"progress", "", 148, 570, 1200, 15},
        {"label", "", 10, 565, -1, -1},
        {"label", "History :", 1100, 32, -1, -1},
        {"text", "", 1060, 55, -2, -2},
        {"label", "Step 1:", 0, 55, -1, -1},
        {"label", "Step 2:", 0, 153, -1, -1},
        {"label", "Step 3:", 0, 253, -1, -1},
        {"label", "Step 4:", 0, 395, -1, -1},
        {"label", frame("DataBases", 139), 0, 20, -2, -1},
        {"label", frame("Parents Detection", 66), 0, 120, -2, -1},
        {"label", frame("Fragments Detection", 117), 0, 220, -2, -1},
        {"label", frame("Parents and Fragments Filtration", 164), 0, 320, -2, -1},
        {"button", "Generate Database from ReSpect text files", 550, 50, 250, 30},
        {"button", "Generate Database from HMDB xml files", 280, 50, 250, 30},
        {"label", "OR >>> ", 200, 55, -1, -1},
        {"button", "Select Database", 50, 50, 120, 30},
        {"button", "Generate MasterView method", 50, 150, 170, 30},
        {"button", "Open MasterView", 320, 150, 150, 30},
        {"button", "Generate MultiQuant method", 50, 250, 170, 30},
        {"button", "Open MultiQuant", 320, 250, 140, 30},
        {"button", "Generate Filtration method", 570, 250, 170, 30},
        {"button", "Import Filtration\nmethod", 50, 390, 100, 50},
        {"button", "1. Import RT", 230, 340, 100, 30},
        {"button", "2. Import width", 230, 400, 100, 30},
        {"button", "3. Import Height", 230, 460, 100, 30},
        {"button", "Filter", 695, 400, 100, 30},
        {"button", "HMDB Query", 900, 400, 100, 30},
    };
    // The history log and the frame lines are checked below, not by natural size.
    const QList<QWidget*> kids = child_widgets(client);
    for (size_t i = 0; i < expected.size(); ++i) {
        // The height is replaced only when the width was -2 as well. So `{-2, -2}` takes both
        // dimensions from the widget, and `{-2, -1}` takes only the width.
        if (expected[i].w == -2) {
            expected[i].w = kids[static_cast<qsizetype>(i)]->width();
            if (expected[i].h == -2)
                expected[i].h = kids[static_cast<qsizetype>(i)]->height();
        }
    }
    expect_elements(env.ui, client, expected);

    // The frame lines reach at most to the history log.
    for (int i = 8; i < 12; ++i)
        EXPECT_LT(kids[i]->x() + kids[i]->width(), 1060);
}

TEST(Workbench, HistoryProgressAndStatusAtStart) {
    Env env;
    ASSERT_NE(start_workbench(env), nullptr);
    const QList<QWidget*> kids = child_widgets(env.ui.client_area(kWorkbench));
    // History log: 35 characters wide, 30 lines high, wrapping at words; one line at start.
    auto* history = qobject_cast<QPlainTextEdit*>(kids[3]);
    ASSERT_NE(history, nullptr);
    const QFontMetrics fm(history->font());
    // The width of '0' serves as one character. With a 7-pixel '0', the log must be between 245
    // and 265 pixels wide, and the extra allows for its frame and margins.
    const int char_w = fm.horizontalAdvance('0');
    EXPECT_GE(history->width(), 35 * char_w);
    EXPECT_LT(history->width(), 38 * char_w);
    // The height must be at least 30 line spacings but less than 32, leaving room for the frame.
    EXPECT_GE(history->height(), 30 * fm.lineSpacing());
    EXPECT_LT(history->height(), 32 * fm.lineSpacing());
    EXPECT_LE(history->x() + history->width(), 1350);
    EXPECT_EQ(history->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(history->wordWrapMode(), QTextOption::WordWrap);
    EXPECT_FALSE(history->isReadOnly());
    // Only the start-up line is present, with its trailing newline.
    EXPECT_EQ(history->toPlainText(), ">>> The program   started\n");

    auto* progress = qobject_cast<QProgressBar*>(kids[0]);
    // The progress bar runs from 0 to 100 and starts at 0. The status label next to it starts
    // empty.
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(qobject_cast<QLabel*>(kids[1])->text(), "");
}

TEST(Workbench, MenusAtStart) {
    Env env;
    QMainWindow* wb = start_workbench(env);
    ASSERT_NE(wb, nullptr);
    // Menu bar: File and Convert, with their separators.
    const QList<QAction*> menus = wb->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    auto entries = [](QAction* menu) {
        QStringList out;
        for (QAction* a : menu->menu()->actions())
            out << (a->isSeparator() ? "-" : a->text());
        return out;
    };
    EXPECT_EQ(menus[0]->text(), "File");
    EXPECT_EQ(entries(menus[0]),
              QStringList({"Open...", "-", "Start New Session...", "-", "Quite...", "-"}));
    EXPECT_EQ(menus[1]->text(), "Convert");
    EXPECT_EQ(entries(menus[1]),
              QStringList({"Convert .wiff to mzXML...", "-", "Convert to mzML,mzXML,mgf..."}));
}

// Building the workbench directly, without going through the launcher, gives a log with no
// start-up line.
TEST(Workbench, BuiltAloneStartsWithAnEmptyLog) {
    Env env;
    QMainWindow* wb = app::build_workbench(env.ui, env.session);
    EXPECT_EQ(env.ui.history_widget()->toPlainText(), "");
    // The window has no parent, so the test deletes it itself.
    delete wb;
}

TEST(Workbench, StepButtonStartsItsActionInTheBackground) {
    Env env;
    app::build_workbench(env.ui, env.session)->show();
    QWidget* client = env.ui.client_area(kWorkbench);
    QPushButton* open_mw = nullptr;
    // If several buttons carried the same text, the last one found would be kept.
    for (auto* b : client->findChildren<QPushButton*>())
        if (b->text() == "Open MasterView")
            open_mw = b;
    ASSERT_NE(open_mw, nullptr);
    // No "MVpath.txt" in the session's folder: the action reports "Error.10" from its worker.
    test::TempDir dir;
    // The empty temporary folder contains no `MVpath.txt`, which is what makes the action fail.
    env.session.workdir = dir.str();
    int running_while_shown = -1;
    // The callback runs for each message box, records how many tasks are still running, and then
    // closes the box.
    BoxWatcher boxes([&](QMessageBox* box) {
        running_while_shown = env.tasks.running();  // its worker waits for the box
        box->accept();
    });
    open_mw->click();
    // Events are pumped until the box has been handled and the background task has ended.
    ASSERT_TRUE(pump_until([&] { return !boxes.seen.empty() && env.tasks.running() == 0; }));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Error.10");
    EXPECT_EQ(boxes.seen[0].text.toStdString(),
              "Error, Go back to The documentation\nThe tool-location file " + dir.str() +
                  "/MVpath.txt is missing or cannot be read.");
    // A count of 1 shows that the worker was still running while its box was on screen.
    EXPECT_EQ(running_while_shown, 1);
}

TEST(Workbench, MenuQuiteAndCloseButtonEndTheEventLoop) {
    // The same check runs twice, once through the menu entry and once through closing the window.
    for (bool use_menu : {true, false}) {
        SCOPED_TRACE(use_menu ? "Quite..." : "close button");
        Env env;
        auto* wb = app::build_workbench(env.ui, env.session);
        wb->show();
        // A dialog is opened so that the test can confirm that ending the session also closes or
        // deletes it.
        const WindowId dialog = env.ui.open_dialog(DialogLayout{});
        // A `QPointer` becomes null if the dialog is deleted, so the check below works in either
        // case.
        QPointer<QWidget> dialog_window = env.ui.window(dialog);
        // A zero-delay timer makes the quit path run from inside `exec`, so that it can end the
        // event loop.
        QTimer::singleShot(0, [&] {
            if (use_menu) {
                for (QAction* a : wb->menuBar()->actions()[0]->menu()->actions())
                    if (a->text() == "Quite...")
                        a->trigger();
            } else {
                wb->close();  // as the window's close button does
            }
        });
        // The watchdog stops a hung loop after 5 seconds and records the timeout, so the test
        // fails instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool timed_out = false;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timed_out = true;
            QCoreApplication::quit();
        });
        watchdog.start(5000);
        // `exec` returns only when something calls quit, either the window path under test or the
        // watchdog.
        QCoreApplication::exec();
        EXPECT_FALSE(timed_out);
        EXPECT_TRUE(dialog_window.isNull() || !dialog_window->isVisible());
        EXPECT_TRUE(visible_windows().isEmpty());
    }
}

TEST(Launcher, CloseButtonEndsTheEventLoop) {
    Env env;
    QWidget* launcher = app::build_launcher(env.ui, env.session);
    launcher->show();
    // Passing `launcher` as the context ties the zero-delay close to the launcher object.
    QTimer::singleShot(0, launcher, [launcher] { launcher->close(); });
    bool timed_out = false;
    QTimer::singleShot(5000, [&] {
        timed_out = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_FALSE(timed_out);
    EXPECT_FALSE(launcher->isVisible());
}

TEST(Images, MissingFileIsNamed) {
    test::TempDir dir;
    app::QtUi ui(QString::fromStdString(dir.str()));
    QString error;
    // In an empty folder the first image checked is missing, and the error message names
    // `KELVAico.ico`.
    EXPECT_FALSE(ui.load_images(&error));
    EXPECT_TRUE(error.contains("KELVAico.ico"));
    // All present but one unreadable image: that one is named.
    for (const char* f : {"KELVAico.ico", "IM1.png", "IM2.png", "IM3.png", "IM4.png",
                          "KELVAlogo.png", "True.png"}) {
        // The seven image files are copied from the data folder, after which loading must succeed.
        QFile::copy(QDir(data_dir()).filePath(f),
                    QDir(QString::fromStdString(dir.str())).filePath(f));
    }
    EXPECT_TRUE(ui.load_images(&error)) << error.toStdString();
    // `IM3.png` is then given content that is not an image, so loading must fail and the error
    // must name that file.
    dir.write("IM3.png", "not a picture");
    EXPECT_FALSE(ui.load_images(&error));
    EXPECT_TRUE(error.contains("IM3.png"));
}

}  // namespace
}  // namespace kelva::apptest
