/*
 * Builds the fixed-size launcher and About windows from absolutely placed labels, images and
 * buttons, and finds the user guide beside the program. The launcher's buttons capture a pointer
 * to the session and call the session's actions. build_launcher registers the window as kLauncher,
 * so the user interface can find it and route its close button to quit. The About window reuses
 * the introduction strings declared in the header.
 */
#include "app/launcher_window.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include "app/qt_ui.hpp"
#include "app/widgets.hpp"
#include "shell/actions.hpp"
#include "shell/session.hpp"

namespace kelva::app {

QString user_guide_path() {
    const QString name = QStringLiteral("docs/user-guide.html");
    // The program's own folder is tried before the current folder, so a guide beside the
    // executable wins when both folders hold one.
    for (const QString& dir : {QCoreApplication::applicationDirPath(), QDir::currentPath()}) {
        const QString p = QDir(dir).filePath(name);
        if (QFileInfo::exists(p))
            return p;
    }
    return {};
}

static void open_documentation(QWidget* launcher) {
    const QString guide = user_guide_path();
    // One message covers both cases: a guide that is missing and an opener that refuses the file.
    if (guide.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        QMessageBox::information(launcher, QStringLiteral("KELVA"),
                                 QStringLiteral("The documentation file docs/user-guide.html "
                                                "could not be opened. It lies in the folder of "
                                                "the program."));
}

QWidget* build_launcher(QtUi& ui, Session& session) {
    auto* w = new QWidget(nullptr, Qt::Window);
    w->setWindowTitle(QStringLiteral("KELVA"));
    w->setWindowIcon(ui.icon());
    w->setFixedSize(600, 550);
    // The button lambdas capture this pointer, so session must stay alive for as long as the
    // launcher's buttons can be clicked.
    Session* s = &session;

    add_label(w, QString(200, QLatin1Char('_')), 0, 380);
    add_label(w, QString(80, QLatin1Char('_')), 0, 400);
    add_label(w, QStringLiteral("This project is supported and powered by:"), 350, 405);
    add_image(w, ui.image(QStringLiteral("IM1.png")), 0, 425);
    add_image(w, ui.image(QStringLiteral("IM2.png")), 150, 495);
    add_image(w, ui.image(QStringLiteral("IM4.png")), 300, 495);
    add_image(w, ui.image(QStringLiteral("IM3.png")), 0, 495);
    add_label(w,
              QString::fromUtf8(kIntroName) + QLatin1Char('\n') + QString::fromUtf8(kIntroCredit) +
                  QLatin1Char('\n') + QString::fromUtf8(kIntroVersion),
              40, 10);
    add_label(w, QStringLiteral("Citation: "), 10, 330);
    add_hline(w, 30, 100, 530);
    add_button(w, QStringLiteral("   About   "), 380, 120, 120, 0, [s] { About(*s); });
    add_button(w, QStringLiteral("   Open documentation File   "), 355, 200, 170, 0,
               [w] { open_documentation(w); });
    add_vline(w, 300, 100, 183);
    add_button(w, QStringLiteral("1. Check Requirements   "), 55, 120, 130, 0,
               [s] { TH_Auto_Check(*s); });
    add_button(w, QStringLiteral("2. Choose Output Folder   "), 55, 180, 140, 0,
               [s] { Old_project(*s); });
    add_button(w, QStringLiteral("3. Start the software   "), 55, 240, 120, 0,
               [s] { everything_is_okay(*s); });

    // The close action goes through ui.quit instead of a plain close, so closing the launcher ends
    // the event loop; ui is captured by reference and must outlive the window.
    ui.register_window(kLauncher, w, w, [&ui] { ui.quit(); });
    return w;
}

// The widest text that keeps width at least four times the height (a message display of aspect
// ratio 400), never wider than the room left of the logo.
static void fit_aspect(QLabel* message, int max_width) {
    // Widens in 10-pixel steps from 100 while the word-wrapped height is more than a quarter of
    // the width: at width 400 with height 120, 4 × 120 = 480 > 400, so the loop goes on; at 410
    // with height 100, 400 < 410, so it stops at 410.
    int width = 100;
    while (width < max_width && width < 4 * message->heightForWidth(width))
        width += 10;
    // The clamp only matters for a max_width that the 10-pixel steps from 100 do not hit exactly;
    // 650 is hit exactly.
    width = std::min(width, max_width);
    message->setFixedSize(width, message->heightForWidth(width));
}

QWidget* build_about(QtUi& ui, QWidget* parent) {
    auto* w = new QWidget(parent, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setFixedSize(810, 200);

    auto* logo = new QLabel(w);
    logo->setPixmap(ui.image(QStringLiteral("KELVAlogo.png")));
    logo->adjustSize();
    logo->move(670, 40);

    // mid(1) drops the leading space of the credit line, which the launcher keeps.
    const QString credit = QString::fromUtf8(kIntroCredit).mid(1);
    auto* message = new QLabel(QString::fromUtf8(kIntroName) + QLatin1Char('\n') + credit +
                                   QLatin1Char('\n') + QString::fromUtf8(kAboutMaking) +
                                   QLatin1Char('\n') + QStringLiteral("Version 1.0.0"),
                               w);
    message->setTextFormat(Qt::PlainText);
    message->setFont(QFont(QStringLiteral("times"), 14));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    message->move(10, 10);
    fit_aspect(message, 650);

    // Offsets the window 20 pixels right and 20 down from the parent's frame corner, so an About
    // window opens just over the launcher.
    if (parent)
        w->move(parent->frameGeometry().topLeft() + QPoint(20, 20));
    return w;
}

}  // namespace kelva::app
