// The whole workflow in the real windows on the demo study: from the launcher to
// "Final Result HMDB.csv", every button pressed as a user presses it, the pickers answered by the
// script, the HMDB pages served on the loopback interface. Every file the windows write must be
// the one the headless chain (kelva-cli) writes from the same inputs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/launcher_window.hpp"
#include "app_test.hpp"
#include "support/cli_run.hpp"
#include "support/page_server.hpp"
#include "support/temp_dir.hpp"

namespace kelva::apptest {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_kelva_cli;

const std::string kDemo = std::string(KELVA_DATA_DIR) + "/demo";
// The parameters typed into the dialogs and given to kelva-cli.
const char* const kWidth = "0.010";
const char* const kShift = "20";
const char* const kMinMz = "50";
const char* const kMaxMz = "1100";
const char* const kWindow = "50";
const char* const kSampleBlank = "1";
const char* const kRtLimit = "0.5";
const char* const kWidthLimit = "20";
const char* const kHeightLimit = "3";

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// With KELVA_WALKTHROUGH_SHOTS=DIR the run saves a picture of each window as the user sees it at
// that point (scripts/screenshot uses them for the walkthrough of the user guide).
void shot(QWidget* w, const char* name) {
    const char* dir = std::getenv("KELVA_WALKTHROUGH_SHOTS");
    if (!dir || !w)
        return;
    QApplication::processEvents();
    const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name));
    EXPECT_TRUE(w->window()->grab().save(path)) << path.toStdString();
}

// The last button of `in` whose text, blanks trimmed, is `text` (the newest when placed again).
QPushButton* button(QWidget* in, const QString& text) {
    QPushButton* found = nullptr;
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->text().trimmed() == text)
            found = b;
    return found;
}

// Presses a button and lets the event loop run until the windows settle and every background
// action has ended.
void press(Env& env, QWidget* in, const QString& text) {
    QPushButton* b = button(in, text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    b->click();
    ASSERT_TRUE(pump_idle(env.tasks, 60000)) << text.toStdString();
}

// Presses a button that opens a dialog and returns the dialog.
QWidget* open_dialog(Env& env, QWidget* in, const QString& text) {
    const QList<QWidget*> before = visible_windows();
    press(env, in, text);
    if (!pump_until([&] { return new_windows(before).size() == 1; }))
        return nullptr;
    return new_windows(before).at(0);
}

void type_into(QWidget* dialog, const std::vector<QString>& texts) {
    const QList<QLineEdit*> entries = dialog->findChildren<QLineEdit*>();
    ASSERT_EQ(entries.size(), static_cast<qsizetype>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i)
        entries[static_cast<qsizetype>(i)]->setText(texts[i]);
}

// The program's folder: the files that lie beside it and the two tool-location files.
void install_program(const test::TempDir& dir) {
    for (const char* name : {"KELVAico.ico", "IM1.png", "IM2.png", "IM3.png", "IM4.png",
                             "KELVAlogo.png", "True.png", "ReSpect_P.xlsx"})
        fs::copy_file(data_dir().toStdString() + "/" + name, dir.file(name));
    dir.write("MVpath.txt", "/opt/MasterView");
    dir.write("MQpath.txt", "/opt/MultiQuant");
}

// The metabolite pages of the demo study, by the path the lookup asks.
void serve_pages(test::PageServer& pages) {
    for (const auto& entry : fs::directory_iterator(kDemo + "/pages"))
        pages.serve("/metabolites/" + entry.path().stem().string(),
                    read_file(entry.path().string()));
}

// The same study through kelva-cli, into `out`.
void run_headless(const test::TempDir& out, const std::string& base_url) {
    const std::string dir = out.str();
    const std::vector<std::vector<std::string>> steps = {
        {"masterview-method", "--library", "ReSpect_P", "--adducts", kDemo + "/adducts.csv",
         "--width", kWidth, "--out-dir", dir},
        {"multiquant-method", "--library", "ReSpect_P", "--masterview-result",
         kDemo + "/masterview_result.csv", "--shift", kShift, "--min-mz", kMinMz, "--max-mz",
         kMaxMz, "--window", kWindow, "--out-dir", dir},
        {"filtration-method", "--input", dir + "/MQ_Filteration_method.txt", "--mode", "positive",
         "--out-dir", dir},
        {"peak-metrics", "--method", dir + "/Filtration_method.xlsx", "--rt", kDemo + "/rt.txt",
         "--width", kDemo + "/width.txt", "--height", kDemo + "/height.txt", "--sample-blank",
         kSampleBlank},
        {"filter", "--method", dir + "/Filtration_method.xlsx", "--rt-limit", kRtLimit,
         "--width-limit", kWidthLimit, "--height-limit", kHeightLimit, "--out",
         dir + "/Final Result"},
        {"annotate", "--final-result", dir + "/Final Result", "--out",
         dir + "/Final Result HMDB.csv", "--base-url", base_url},
    };
    for (const auto& args : steps) {
        const auto run = run_kelva_cli(args, KELVA_DATA_DIR);
        ASSERT_EQ(run.exit_code, 0) << args[0] << ": " << run.err;
    }
}

TEST(Workflow, DemoStudyFromTheLauncherToTheAnnotation) {
    test::PageServer pages;
    ASSERT_TRUE(pages.ok());
    serve_pages(pages);
    test::ScopedEnv site("KELVA_HMDB_BASE_URL", pages.base_url());
    test::TempDir program, out, headless;
    install_program(program);
    ASSERT_NO_FATAL_FAILURE(run_headless(headless, pages.base_url()));

    Env env(q(program.str()));
    BoxWatcher boxes;

    // Launcher: the output folder, then the workbench.
    QWidget* launcher = app::build_launcher(env.ui, env.session);
    launcher->show();
    shot(launcher, "01-launcher.png");
    env.ui.folders.push_back(q(out.str()));
    press(env, launcher, "2. Choose Output Folder");
    press(env, launcher, "3. Start the software");
    ASSERT_TRUE(pump_until([&] { return env.ui.window(kWorkbench) != nullptr; }));
    QWidget* wb = env.ui.client_area(kWorkbench);
    shot(wb, "02-workbench.png");

    // Step 1: the built-in ReSpect library, positive mode.
    QWidget* select = open_dialog(env, wb, "Select Database");
    ASSERT_NE(select, nullptr);
    for (QRadioButton* r : select->findChildren<QRadioButton*>())
        if (r->text().trimmed() == "ReSpect +ve")
            r->click();
    shot(select, "03-select-database.png");
    press(env, select, "OK");

    // Step 2: the MasterView method.
    QWidget* mv = open_dialog(env, wb, "Generate MasterView method");
    ASSERT_NE(mv, nullptr);
    type_into(mv, {kWidth});
    shot(mv, "04-masterview-method.png");
    env.ui.files.push_back(q(kDemo + "/adducts.csv"));
    press(env, mv, "Import The Adducts File");
    press(env, mv, "Run");

    // Step 3: the MultiQuant method and the Filtration method.
    QWidget* mq = open_dialog(env, wb, "Generate MultiQuant method");
    ASSERT_NE(mq, nullptr);
    type_into(mq, {kShift, kMinMz, kMaxMz, kWindow});
    shot(mq, "05-multiquant-method.png");
    env.ui.files.push_back(q(kDemo + "/masterview_result.csv"));
    press(env, mq, "Open The MasterView Result");
    press(env, mq, "Run");
    QWidget* fm = open_dialog(env, wb, "Generate Filtration method");
    ASSERT_NE(fm, nullptr);
    for (QCheckBox* c : fm->findChildren<QCheckBox*>())
        if (c->text().trimmed() == "Ionization mode : Positive")
            c->click();
    shot(fm, "06-filtration-method.png");
    env.ui.files.push_back(q(out.file("MQ_Filteration_method.txt")));
    press(env, fm, "Import the MQ_Filteration_method");
    press(env, fm, "Run");

    // Step 4: the peak metrics, the filter and the annotation.
    env.ui.files.push_back(q(out.file("Filtration_method.xlsx")));
    press(env, wb, "Import Filtration\nmethod");
    const std::pair<const char*, const char*> imports[] = {{"1. Import RT", "rt.txt"},
                                                           {"2. Import width", "width.txt"},
                                                           {"3. Import Height", "height.txt"}};
    for (const auto& [import, file] : imports) {
        env.ui.files.push_back(q(kDemo + "/" + file));
        press(env, wb, import);
    }
    press(env, wb, "Run RT");
    press(env, wb, "Run Width");
    const QList<QLineEdit*> entries = wb->findChildren<QLineEdit*>();
    ASSERT_FALSE(entries.isEmpty());
    entries.back()->setText(kSampleBlank);  // the "Sample:Blank" entry
    shot(wb, "07-peak-metrics.png");
    press(env, wb, "RUN Ratio");
    QWidget* filter = open_dialog(env, wb, "Filter");
    ASSERT_NE(filter, nullptr);
    type_into(filter, {kRtLimit, kWidthLimit, kHeightLimit});
    shot(filter, "08-filter.png");
    press(env, filter, "Run");
    env.ui.files.push_back(q(program.file("Final Result")));
    press(env, wb, "HMDB Query");
    shot(wb, "09-workbench-done.png");

    // Every box said its step succeeded.
    for (const auto& box : boxes.seen) {
        EXPECT_NE(box.icon, QMessageBox::Critical)
            << box.title.toStdString() << ": " << box.text.toStdString();
    }
    ASSERT_FALSE(boxes.seen.empty());
    EXPECT_EQ(boxes.seen.back().title, "HMDB");
    EXPECT_EQ(boxes.seen.back().text, "Final Result HMDB is Saved");

    const std::pair<std::string, std::string> files[] = {
        {out.file("MasterView.csv"), headless.file("MasterView.csv")},
        {out.file("MultiQuant.txt"), headless.file("MultiQuant.txt")},
        {out.file("MQ_Filteration_method.txt"), headless.file("MQ_Filteration_method.txt")},
        {out.file("Filtration_method.xlsx"), headless.file("Filtration_method.xlsx")},
        {program.file("Final Result"), headless.file("Final Result")},
        {program.file("Final Result HMDB.csv"), headless.file("Final Result HMDB.csv")},
    };
    for (const auto& [gui, cli] : files) {
        ASSERT_TRUE(fs::exists(gui)) << gui;
        EXPECT_EQ(read_file(gui), read_file(cli)) << gui;
    }
}

}  // namespace
}  // namespace kelva::apptest
