/*
 * Builds the workbench: a fixed 1350 by 650 client area on which the progress bar, status line,
 * history log, step labels, underscore frame headings and the buttons of kSteps are placed at
 * absolute coordinates, plus a File and a Convert menu. Every button and menu entry calls a free
 * function on the captured Session pointer, so the session has to outlive the window. The feedback
 * widgets are handed to QtUi, and the window is registered under kWorkbench with quite as its
 * close-button action, only after every widget exists.
 */
#include "app/workbench_window.hpp"

#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextOption>
#include <tuple>

#include "app/qt_ui.hpp"
#include "app/widgets.hpp"
#include "conversion/actions.hpp"
#include "filtration/actions.hpp"
#include "library/actions.hpp"
#include "methods/actions.hpp"
#include "shell/actions.hpp"
#include "shell/session.hpp"

namespace kelva::app {

namespace {

// 11 leading underscores, the name, then `trailing` more: "DataBases" with 139 gives a
// 159-character line.
QString frame_text(const char* name, int trailing) {
    return QString(11, QLatin1Char('_')) + QString::fromUtf8(name) +
           QString(trailing, QLatin1Char('_'));
}

// One row of kSteps; a w and h of 0 let add_button use the theme's natural size, and a null action
// makes the row a plain label.
struct StepButton {
    const char* text;
    int x, y, w, h;
    void (*action)(Session&);  // nullptr: the "OR >>> " label
};

// In the order they are created.
const StepButton kSteps[] = {
    {"Generate Database from ReSpect text files", 550, 50, 250, 30, &TH_RUN_database_converter_txt},
    {"Generate Database from HMDB xml files", 280, 50, 250, 30, &TH_RUN_database_converter_xml},
    {"OR >>> ", 200, 55, 0, 0, nullptr},
    {"Select Database", 50, 50, 120, 30, &TH_Insert_build_in_database},
    {"Generate MasterView method", 50, 150, 170, 30, &TH_P_V_Method_File},
    {"Open MasterView", 320, 150, 150, 30, &TH_Open_MW},
    {"Generate MultiQuant method", 50, 250, 170, 30, &TH_M_Q_Method_FILE},
    {"Open MultiQuant", 320, 250, 140, 30, &TH_open_MQ},
    {"Generate Filtration method", 570, 250, 170, 30, &TH_Generate_excel_for_filtration},
    {"Import Filtration\nmethod", 50, 390, 100, 50, &TH_open_main_database},
    {"1. Import RT", 230, 340, 100, 30, &TH_open_RT},
    {"2. Import width", 230, 400, 100, 30, &TH_open_width},
    {"3. Import Height", 230, 460, 100, 30, &TH_open_Hei},
    {"Filter", 695, 400, 100, 30, &TH_Filter},
    {"HMDB Query", 900, 400, 100, 30, &TH_HMDB_Q},
};

// The history log: 35 characters wide, 30 lines high, wrapping at word boundaries.
QPlainTextEdit* add_history(QWidget* client) {
    auto* history = new QPlainTextEdit(client);
    history->setFont(fit_font(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    history->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    history->setWordWrapMode(QTextOption::WordWrap);
    const QFontMetrics fm(history->font());
    // Frame and document margin count on both sides: with a frame of 1, a margin of 4 and a
    // 7-pixel '0', the width is 7 × 35 + 10 = 255.
    const int chrome =
        2 * history->frameWidth() + 2 * static_cast<int>(history->document()->documentMargin());
    history->setGeometry(1060, 55, fm.horizontalAdvance(QLatin1Char('0')) * 35 + chrome,
                         fm.lineSpacing() * 30 + chrome);
    return history;
}

// Each menu action uses mw as its context, so it stops calling into the session once the window is
// destroyed.
void add_menus(QMainWindow* mw, Session* s) {
    QMenu* file = mw->menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Open..."), mw, [s] { TH_retrieve(*s); });
    file->addSeparator();
    file->addAction(QStringLiteral("Start New Session..."), mw, [s] { restart(*s); });
    file->addSeparator();
    file->addAction(QStringLiteral("Quite..."), mw, [s] { quite(*s); });
    file->addSeparator();
    file->setSeparatorsCollapsible(false);  // the closing separator is shown too
    QMenu* convert = mw->menuBar()->addMenu(QStringLiteral("Convert"));
    convert->addAction(QStringLiteral("Convert .wiff to mzXML..."), mw,
                       [s] { TH_wiff_to_mzxml(*s); });
    convert->addSeparator();
    convert->addAction(QStringLiteral("Convert to mzML,mzXML,mgf..."), mw,
                       [s] { TH_addational_formate_converter(*s); });
}

}  // namespace

QMainWindow* build_workbench(QtUi& ui, Session& session) {
    Session* s = &session;
    auto* mw = new QMainWindow(nullptr);
    // Deleted when closed; the registry holds QPointers, so QtUi::window then returns nullptr.
    mw->setAttribute(Qt::WA_DeleteOnClose);
    mw->setWindowTitle(QStringLiteral("KELVA"));
    mw->setWindowIcon(ui.icon());
    auto* client = new QWidget(mw);
    client->setFixedSize(1350, 650);
    mw->setCentralWidget(client);

    auto* progress = new QProgressBar(client);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setGeometry(148, 570, 1200, 15);

    QLabel* status = add_label(client, QString(), 10, 565);
    add_label(client, QStringLiteral("History :"), 1100, 32);

    QPlainTextEdit* history = add_history(client);
    add_menus(mw, s);

    add_label(client, QStringLiteral("Step 1:"), 0, 55);
    add_label(client, QStringLiteral("Step 2:"), 0, 153);
    add_label(client, QStringLiteral("Step 3:"), 0, 253);
    add_label(client, QStringLiteral("Step 4:"), 0, 395);
    // The frame labels are lines of underscores; where the desktop's font draws them longer
    // than the room left of the history log, they stop short of it instead of covering it.
    const int room = history->x() - 5;
    // With the log at x 1060, room is 1055; a heading whose natural width exceeds that is
    // narrowed, clipping its trailing underscores.
    for (auto [name, trailing, y] :
         {std::tuple{"DataBases", 139, 20}, std::tuple{"Parents Detection", 66, 120},
          std::tuple{"Fragments Detection", 117, 220},
          std::tuple{"Parents and Fragments Filtration", 164, 320}}) {
        QLabel* frame = add_label(client, frame_text(name, trailing), 0, y);
        if (frame->width() > room)
            frame->resize(room, frame->height());
    }

    for (const StepButton& b : kSteps) {
        if (!b.action) {
            add_label(client, QString::fromUtf8(b.text), b.x, b.y);
            continue;
        }
        // The function pointer is copied into the lambda together with the session pointer, so
        // each button starts its own step.
        auto action = b.action;
        add_button(client, QString::fromUtf8(b.text), b.x, b.y, b.w, b.h,
                   [s, action] { action(*s); });
    }

    // The client has a fixed size, and this makes the main window follow it plus the menu bar, so
    // the window cannot be resized.
    mw->layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui.set_feedback(progress, status, history);
    ui.register_window(kWorkbench, mw, client, [s] { quite(*s); });
    return mw;
}

}  // namespace kelva::app
