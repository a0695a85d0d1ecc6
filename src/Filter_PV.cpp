// KELVA: the program's entry point. Loads the files that lie beside the program, shows the
// launcher and runs the event loop; when it ends, runs the exit step.
#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/launcher_window.hpp"
#include "app/qt_ui.hpp"
#include "platform/files.hpp"
#include "platform/processes.hpp"
#include "shell/actions.hpp"
#include "shell/session.hpp"
#include "shell/shared_state.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("KELVA"));
    kelva::app::apply_look(app);

    kelva::app::QtUi ui(QStringLiteral("."));
    QString error;
    if (!ui.load_images(&error)) {
        std::fprintf(stderr, "KELVA: %s\n", error.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("KELVA"), error);
        return 1;
    }

    kelva::SharedState state;
    kelva::TaskRunner tasks;
    auto processes = kelva::platform::system_processes();
    kelva::Session session{ui,    state, *processes,
                           tasks, ".",   kelva::platform::program_files_root()};
    ui.attach(&session);

    QWidget* launcher = kelva::app::build_launcher(ui, session);
    launcher->show();
    app.exec();
    const int code = kelva::exit_step(session);
    // Background actions still running are cut off here: the process ends without tearing down
    // the windows and values that their detached workers may still be using.
    std::fflush(nullptr);
    std::_Exit(code);
}
