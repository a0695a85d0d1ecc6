// kelva-screenshots: opens the real launcher, About window, workbench and step dialogs on the
// current platform (offscreen works) and saves a PNG of each into the folder given as the first
// argument. Run from the program's folder, where the images lie.
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/launcher_window.hpp"
#include "app/qt_ui.hpp"
#include "library/actions.hpp"
#include "library/selection.hpp"
#include "platform/files.hpp"
#include "platform/processes.hpp"
#include "shell/actions.hpp"
#include "shell/session.hpp"
#include "shell/shared_state.hpp"

namespace {

QString out_dir;
int failures = 0;

void save(QWidget* w, const char* name) {
    QApplication::processEvents();
    const QString path = QDir(out_dir).filePath(QString::fromLatin1(name));
    if (!w || !w->grab().save(path)) {
        std::fprintf(stderr, "could not save %s\n", name);
        ++failures;
        return;
    }
    std::printf("%s\n", path.toLocal8Bit().constData());
}

// The newest visible top-level window that is not one of `known`.
QWidget* newest_window(const QList<QWidget*>& known) {
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !known.contains(w))
            found = w;
    return found;
}

// Saves the next message box once it is up, then closes it.
void grab_next_box(const char* name) {
    QTimer::singleShot(100, [name] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            save(box, name);
            box->accept();
        } else {
            grab_next_box(name);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kelva::app::apply_look(app);
    out_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kelva-shots");
    QDir().mkpath(out_dir);

    kelva::app::QtUi ui(QStringLiteral("."));
    QString error;
    if (!ui.load_images(&error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    kelva::SharedState state;
    kelva::TaskRunner tasks;
    auto processes = kelva::platform::system_processes();
    kelva::Session s{ui, state, *processes, tasks, ".", "/nonexistent"};
    ui.attach(&s);

    QWidget* launcher = kelva::app::build_launcher(ui, s);
    launcher->show();
    save(launcher, "1-launcher.png");

    // The feedback the launcher's actions place: searching label, the blank that covers it,
    // both ticks.
    ui.place_label(kelva::kLauncher, 55, 145, "Searching for the requirements, Please Wait");
    save(launcher, "2-launcher-searching.png");
    ui.place_label(kelva::kLauncher, 55, 150, std::string(76, ' '));
    ui.place_image(kelva::kLauncher, 185, 105, "True.png");
    ui.place_image(kelva::kLauncher, 210, 161, "True.png");
    save(launcher, "3-launcher-ticks.png");

    QList<QWidget*> known = {launcher};
    kelva::About(s);
    QWidget* about = newest_window(known);
    save(about, "4-about.png");
    about->close();

    kelva::import_your_path(s);
    QWidget* paths = newest_window(known);
    save(paths, "5-path-dialog.png");
    paths->close();

    grab_next_box("6-box.png");
    ui.info_box("Erorr.2",
                "No output folder available, please choose one. See the documentation file.!!");

    state.set<&kelva::SharedValues::ProjectName>(std::string("/tmp"));
    kelva::Start_the_software(s);
    QWidget* wb = ui.window(kelva::kWorkbench);
    save(wb, "7-workbench.png");
    for (int i = 0; i < 40; ++i)
        ui.append_history(">>> The File /tmp/some/long/folder/name/result_" + std::to_string(i) +
                          ".txt opend\n");
    ui.set_status("MultiQuant is Opened");
    ui.set_progress(60);
    ui.place_label(kelva::kWorkbench, 500, 250, "----->");
    save(wb, "8-workbench-busy.png");

    known = QApplication::topLevelWidgets();
    kelva::library::Insert_build_in_database(s);
    save(newest_window(known), "9-select-database.png");
    known = QApplication::topLevelWidgets();
    kelva::library::text::RUN_database_converter_txt(s);
    save(newest_window(known), "10-text-builder.png");

    ui.quit();
    return failures == 0 ? 0 : 1;
}
