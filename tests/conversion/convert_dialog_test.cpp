// The Convert menu's two entries on the fake Ui, with a stand-in msconvert in a temporary
// msconverter folder: it prints its lines slowly, writes its arguments one per line into a file
// and fails for an input whose name holds "fail" (and hangs for one holding "hang").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/actions.hpp"
#include "shell/shell_fixture.hpp"

namespace kelva::test {
namespace {

using Effects = std::vector<std::string>;
using Args = std::vector<std::vector<std::string>>;

// Shown by both menu entries when the batch file cannot be written or started, or a path is
// refused before it is written.
constexpr const char* kError3 =
    "info Error 3|You did not import a file or you did not import the write file. See the "
    "documentation file";

// Appends its arguments, one per line and then ----, to calls.txt in the folder above msconverter;
// prints the file name between leading spaces and a trailing space and tab, which the console
// shows trimmed; a name with hang prints waiting and sleeps a minute, and one with fail still
// prints written but exits 3.
const std::string kStandIn = R"(#!/bin/sh
{ for a in "$@"; do printf '%s\n' "$a"; done; echo ----; } >> "$(dirname "$0")/../calls.txt"
name=${1##*/}
printf '  converting %s \t\n' "$name"
sleep 0.05
case "$name" in *hang*) echo waiting; sleep 60;; esac
echo written
case "$name" in *fail*) exit 3;; esac
exit 0
)";

// Fixture whose program folder is the temporary work folder; s, ui, state, work and tasks come
// from ShellEnv.
class ConvertTest : public ::testing::Test, public ShellEnv<> {
  protected:
    ConvertTest() { use_app_folder(work.str()); }

    // Makes `folder` the program's folder, with the stand-in in its "msconverter".
    void use_app_folder(const std::string& folder) {
        app = folder;
        std::filesystem::create_directories(app + "/msconverter");
        // owner_all makes the script executable.
        std::ofstream(app + "/msconverter/msconvert") << kStandIn;
        std::filesystem::permissions(app + "/msconverter/msconvert",
                                     std::filesystem::perms::owner_all);
        // The conversions work from s.workdir: the batch files are written in it and the batch
        // line changes into its msconverter folder.
        s.workdir = app;
    }
    void use_output_folder(const std::string& folder) {
        out = folder;
        std::filesystem::create_directories(out);
        // The conversions take their -o folder from ProjectName_file, as calls() shows.
        state.set<&SharedValues::ProjectName_file>(out);
    }

    // The arguments of every call of the stand-in, in order.
    Args calls() const {
        // Starts with one empty call and opens another at each ----, so the entry after the last
        // separator is always empty and is dropped; with no calls.txt the single empty entry is
        // dropped and the result is empty.
        Args all(1);
        std::ifstream in(app + "/calls.txt");
        for (std::string line; std::getline(in, line);) {
            if (line == "----")
                all.emplace_back();
            else
                all.back().push_back(line);
        }
        all.pop_back();
        return all;
    }

    // Opens the format dialog and gives its id.
    WindowId format_dialog() {
        // The dialog takes the next window id, so consoles opened from it start one above.
        conversion::addational_formate_converter(s, launch);
        return ui.last_dialog();
    }

    std::string app, out;
    // Starts real child processes.
    conversion::Launch launch = conversion::system_launch();
};

TEST_F(ConvertTest, WiffThreeFilesTheSecondFailingPathsReachMsconvertUnchanged) {
    // Every folder and file name holds shell metacharacters; if any were interpreted, a touch x
    // would leave an x in msconverter, where the batch line runs, or in work.
    use_app_folder(work.str() + "/app $(touch x) & 'y' \"z\"; 5%");
    const std::string in = work.str() + "/in & 100% 'q' \"d\" $(touch x); `y` ^(2)";
    use_output_folder(work.str() + "/out ; 'o' %PATH% $HOME");
    ui.queue_files({in + "/a.wiff", in + "/b-fail.wiff", in + "/c.wiff"});
    conversion::wiff_to_mzxml(s, launch);

    const char* done_line = "history >>> .wiff file(s) is/are converted to .mzXML \n";
    // Each file gets its own console, numbered from 100; for the .wiff entry the console closes
    // before the status, and a failed file shows ERROR and Error but adds no history line.
    EXPECT_EQ(ui.effects(), (Effects{"progress 0",
                                     "pick_files",
                                     "progress 30",
                                     "status processing...",
                                     "console 100",
                                     "console_line 100 converting a.wiff",
                                     "console_line 100 written",
                                     "close 100",
                                     "status process  done",
                                     "info Result|Result  Saved",
                                     done_line,
                                     "status processing...",
                                     "console 101",
                                     "console_line 101 converting b-fail.wiff",
                                     "console_line 101 written",
                                     "close 101",
                                     "status ERROR",
                                     "info Result|Error",
                                     "status processing...",
                                     "console 102",
                                     "console_line 102 converting c.wiff",
                                     "console_line 102 written",
                                     "close 102",
                                     "status process  done",
                                     "info Result|Result  Saved",
                                     done_line,
                                     "progress 100"}));
    // Each line is appended after a line break and trimmed, so the printed "  converting a.wiff
    // \t" arrives as converting a.wiff.
    EXPECT_EQ(ui.console_text(100), "\nconverting a.wiff\nwritten");
    EXPECT_EQ(calls(), (Args{{in + "/a.wiff", "--mzXML", "-o", out},
                             {in + "/b-fail.wiff", "--mzXML", "-o", out},
                             {in + "/c.wiff", "--mzXML", "-o", out}}));
    EXPECT_FALSE(std::filesystem::exists(app + "/msconverter/x"));
    EXPECT_FALSE(std::filesystem::exists(work.str() + "/x"));
}

TEST_F(ConvertTest, WiffTestsTheWholePathCaseSensitively) {
    use_output_folder(work.str() + "/out");
    const std::string in = work.str() + "/in";
    // The check looks for .wiff anywhere in the whole path, case-sensitively: x.wiff.scan and
    // run.wiff/z.raw pass, while y.WIFF is refused with its own message, an Error history line and
    // no call.
    ui.queue_files({in + "/x.wiff.scan", in + "/y.WIFF", in + "/run.wiff/z.raw"});
    conversion::wiff_to_mzxml(s, launch);

    EXPECT_EQ(
        ui.effects_starting("info "),
        (Effects{"info Result|Result  Saved", "info Result|The file should be a .wiff formate",
                 "info Result|Result  Saved"}));
    EXPECT_EQ(ui.history(),
              (Effects{">>> .wiff file(s) is/are converted to .mzXML \n", ">>> Error \n",
                       ">>> .wiff file(s) is/are converted to .mzXML \n"}));
    EXPECT_EQ(calls(), (Args{{in + "/x.wiff.scan", "--mzXML", "-o", out},
                             {in + "/run.wiff/z.raw", "--mzXML", "-o", out}}));
    // The batch file keeps the last command line, without a final line break.
    EXPECT_EQ(read_file(app + "/WIFF_convert.bat"),
              "cd '" + app + "/msconverter' && ./msconvert '" + in +
                  "/run.wiff/z.raw' --mzXML -o '" + out + "'");
}

TEST_F(ConvertTest, FormatDialogLayout) {
    const WindowId d = format_dialog();
    // Opening the dialog sets progress to 0 and shows it as window 100.
    EXPECT_EQ(ui.effects(), (Effects{"progress 0", "dialog " + std::to_string(d)}));
    const DialogLayout dlg = ui.dialog(d);
    EXPECT_EQ(dlg.title, "KELVA");
    EXPECT_TRUE(dlg.icon);
    Effects items;
    for (const DialogItem& i : dlg.items)
        items.push_back(std::to_string(static_cast<int>(i.kind)) + " " + std::to_string(i.row) +
                        " " + std::to_string(i.column) + " " + i.text + "|" + i.name + "|" +
                        std::to_string(i.value));
    // Kinds: 0 label, 2 radio, 4 button.
    EXPECT_EQ(items, (Effects{"0 0 0 convert from: Agilent, \nBruker FID/YEP/BAF, \nThermo RAW and "
                              "MS2/CMS2/BMS2 to:||0",
                              "0 1 0 ||0", "2 2 0 mzML|format|1", "2 3 0 mzXML|format|2",
                              "2 4 0 mgf|format|3", "2 5 0 text|format|4", "4 5 1    Run   ||0"}));
    // format_choice names radio values 1 to 4 and gives L for any other value, here 0 and 5; L has
    // no msconvert option, so a run without a choice converts nothing.
    const std::pair<int, const char*> choices[] = {{0, "L"},   {1, "mzML"}, {2, "mzXML"},
                                                   {3, "mgf"}, {4, "text"}, {5, "L"}};
    for (const auto& [value, text] : choices)
        EXPECT_EQ(conversion::format_choice(value), text);
}

TEST_F(ConvertTest, RunTextThreeFilesTheSecondFailingKeepsItsConsoleOpen) {
    use_output_folder(work.str() + "/out dir");
    const WindowId d = format_dialog();
    // Value 4 is text, passed as --text.
    ui.set_choice(d, conversion::kFormatGroup, 4);
    const std::string in = work.str() + "/in";
    ui.queue_files({in + "/a.raw", in + "/b-fail.d", in + "/c.RAW"});
    ui.clear_effects();
    ui.press(d, "   Run   ");

    const char* done_line = "history >>> file(s) is/are converted totext\n";
    // Unlike the .wiff entry, Run sets progress 70 and closes the console only after a success, so
    // the failed file's console 102 stays open; the first console is 101 because the dialog took
    // 100.
    EXPECT_EQ(ui.effects(), (Effects{"progress 30",
                                     "pick_files",
                                     "status processing...",
                                     "console 101",
                                     "console_line 101 converting a.raw",
                                     "console_line 101 written",
                                     "status process  done",
                                     "info Result|Result  Saved",
                                     done_line,
                                     "progress 70",
                                     "close 101",
                                     "status processing...",
                                     "console 102",
                                     "console_line 102 converting b-fail.d",
                                     "console_line 102 written",
                                     "status ERROR",
                                     "info Result|Error",
                                     "status processing...",
                                     "console 103",
                                     "console_line 103 converting c.RAW",
                                     "console_line 103 written",
                                     "status process  done",
                                     "info Result|Result  Saved",
                                     done_line,
                                     "progress 70",
                                     "close 103",
                                     "progress 100"}));
    EXPECT_TRUE(ui.is_open(102));
    EXPECT_FALSE(ui.is_open(101));
    EXPECT_EQ(calls(), (Args{{in + "/a.raw", "--text", "-o", out},
                             {in + "/b-fail.d", "--text", "-o", out},
                             {in + "/c.RAW", "--text", "-o", out}}));
    // Run waits on the user-interface thread: it let the window handle its events meanwhile.
    EXPECT_GT(ui.events_processed(), 0);
}

TEST_F(ConvertTest, RunWithNoFormatWritesAnEmptyBatchFileAndConvertsNothing) {
    use_output_folder(work.str() + "/out");
    const WindowId d = format_dialog();
    ui.queue_files({work.str() + "/a.raw"});
    ui.clear_effects();
    ui.press(d, "   Run   ");
    // With no choice the format is L, which has no option and so gives an empty batch file: a
    // console opens and the run ends in ERROR without starting the script.
    EXPECT_EQ(ui.effects(),
              (Effects{"progress 30", "pick_files", "status processing...", "console 101",
                       "status ERROR", "info Result|Error", "progress 100"}));
    EXPECT_EQ(read_file(app + "/_convert.bat"), "");
    EXPECT_TRUE(calls().empty());
}

TEST_F(ConvertTest, CancelledPickersConvertNothing) {
    conversion::wiff_to_mzxml(s, launch);
    // Nothing is queued, so the picker returns no files and each entry only moves the progress
    // bar.
    EXPECT_EQ(ui.effects(), (Effects{"progress 0", "pick_files", "progress 30", "progress 100"}));
    const WindowId d = format_dialog();
    ui.clear_effects();
    ui.press(d, "   Run   ");
    EXPECT_EQ(ui.effects(), (Effects{"progress 30", "pick_files", "progress 100"}));
    EXPECT_FALSE(std::filesystem::exists(app + "/calls.txt"));
}

TEST_F(ConvertTest, FailuresToWriteOrStartTheBatchFile) {
    use_output_folder(work.str() + "/out");
    const std::string in = work.str() + "/in";
    // Starts the batch file with an interpreter path that does not exist, so the child cannot
    // start.
    const conversion::Launch no_interpreter = [this](const std::string& script) {
        return platform::start_script(script, work.str() + "/no-such-shell");
    };
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        bool workdir_missing;
        conversion::Launch launch;
        Effects wiff;  // after "progress 0", "pick_files", "progress 30"
        Effects run;   // after "progress 30", "pick_files"
    };
    // In each case the .wiff entry reports kError3 once and stops, even with a second path queued;
    // Run shows it only for the refused line break and otherwise records nothing after the picker.
    const Case cases[] = {
        {"child not started",
         {in + "/a.wiff", in + "/b.wiff"},
         false,
         no_interpreter,
         {kError3},
         {}},
        {"batch file not written", {in + "/a.wiff"}, true, launch, {kError3}, {}},
        {"line break", {in + "/a\nb.wiff", in + "/c.wiff"}, false, launch, {kError3}, {kError3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.workdir_missing)
            s.workdir = app + "/missing";
        ui.clear_effects();
        ui.queue_files(c.paths);
        conversion::wiff_to_mzxml(s, c.launch);
        Effects wiff{"progress 0", "pick_files", "progress 30"};
        wiff.insert(wiff.end(), c.wiff.begin(), c.wiff.end());
        EXPECT_EQ(ui.effects(), wiff);

        const WindowId d = format_dialog();
        ui.set_choice(d, conversion::kFormatGroup, 1);
        ui.queue_files(c.paths);
        ui.clear_effects();
        conversion::Folders f{s.workdir, app + "/msconverter", out};
        // Called directly so that it takes this case's launch; Folders holds the batch folder, the
        // msconverter folder and the output folder.
        conversion::Run(s, d, f, c.launch);
        Effects run{"progress 30", "pick_files"};
        run.insert(run.end(), c.run.begin(), c.run.end());
        EXPECT_EQ(ui.effects(), run);
        s.workdir = app;
    }
    // No case ever reached the script.
    EXPECT_FALSE(std::filesystem::exists(app + "/calls.txt"));
    // The refused path was never written into a batch file.
    EXPECT_EQ(read_file(app + "/WIFF_convert.bat").find('\n'), std::string::npos);
    EXPECT_EQ(read_file(app + "/_convert.bat").find('\n'), std::string::npos);
}

TEST_F(ConvertTest, ClosingTheConsoleEndsAChildThatNeverEnds) {
    use_output_folder(work.str() + "/out");
    // The fake window closes console 100 as soon as the line waiting arrives, while the child
    // still sleeps; the file then counts as failed and c.wiff still runs.
    ui.close_console_on_line("waiting");
    ui.queue_files({work.str() + "/hang.wiff", work.str() + "/c.wiff"});
    conversion::wiff_to_mzxml(s, launch);
    EXPECT_EQ(ui.effects(), (Effects{"progress 0",
                                     "pick_files",
                                     "progress 30",
                                     "status processing...",
                                     "console 100",
                                     "console_line 100 converting hang.wiff",
                                     "console_line 100 waiting",
                                     "user_close 100",
                                     "close 100",
                                     "status ERROR",
                                     "info Result|Error",
                                     "status processing...",
                                     "console 101",
                                     "console_line 101 converting c.wiff",
                                     "console_line 101 written",
                                     "close 101",
                                     "status process  done",
                                     "info Result|Result  Saved",
                                     "history >>> .wiff file(s) is/are converted to .mzXML \n",
                                     "progress 100"}));
}

// A click on "   Run   " while a run of the format dialogs waits for msconvert (the window stays
// live meanwhile) is taken in turn: it runs once the first run is done.
class ClickDuringRunUi : public FakeUi {
  public:
    // Presses Run once, the first time the running conversion lets the window handle events, so
    // the click lands while the first run still waits for its child.
    bool process_events() override {
        if (dialog != kNoWindow && !clicked) {
            clicked = true;
            press(dialog, "   Run   ");
        }
        return FakeUi::process_events();
    }
    // Set by the test to the dialog to click; kNoWindow leaves the override inert.
    WindowId dialog = kNoWindow;
    bool clicked = false;
};

TEST(ConvertTurns, ASecondRunOfTheFormatDialogWaitsForTheFirst) {
    ShellEnv<ClickDuringRunUi> env;
    std::filesystem::create_directories(env.work.str() + "/msconverter");
    std::ofstream(env.work.str() + "/msconverter/msconvert") << kStandIn;
    std::filesystem::permissions(env.work.str() + "/msconverter/msconvert",
                                 std::filesystem::perms::owner_all);
    env.state.set<&SharedValues::ProjectName_file>(env.work.str());
    conversion::addational_formate_converter(env.s, conversion::system_launch());
    const WindowId d = env.ui.last_dialog();
    env.ui.set_choice(d, conversion::kFormatGroup, 3);
    env.ui.queue_files({env.work.str() + "/first.raw"});
    // Two picks are queued: the first run takes first.raw, the click's run second.raw.
    env.ui.queue_files({env.work.str() + "/second.raw"});
    env.ui.clear_effects();
    env.ui.dialog = d;
    env.ui.press(d, "   Run   ");
    // The second run's effects begin only after the first run's progress 100, so the click waited
    // its turn instead of running inside the first run.
    EXPECT_EQ(env.ui.effects(), (Effects{"progress 30",
                                         "pick_files",
                                         "status processing...",
                                         "console 101",
                                         "console_line 101 converting first.raw",
                                         "console_line 101 written",
                                         "status process  done",
                                         "info Result|Result  Saved",
                                         "history >>> file(s) is/are converted tomgf\n",
                                         "progress 70",
                                         "close 101",
                                         "progress 100",
                                         "progress 30",
                                         "pick_files",
                                         "status processing...",
                                         "console 102",
                                         "console_line 102 converting second.raw",
                                         "console_line 102 written",
                                         "status process  done",
                                         "info Result|Result  Saved",
                                         "history >>> file(s) is/are converted tomgf\n",
                                         "progress 70",
                                         "close 102",
                                         "progress 100"}));
}

// The program ends (File "Quite...") while "   Run   " waits for msconvert.
class QuitDuringRunUi : public FakeUi {
  public:
    bool process_events() override {
        // Quits the first time the run lets the window handle events, while hang.raw is still
        // running.
        if (!quitted) {
            quitted = true;
            quit();
        }
        return FakeUi::process_events();
    }
    bool quitted = false;
};

TEST(ConvertTurns, TheProgramsEndEndsTheRunWithoutFurtherEffects) {
    ShellEnv<QuitDuringRunUi> env;
    std::filesystem::create_directories(env.work.str() + "/msconverter");
    std::ofstream(env.work.str() + "/msconverter/msconvert") << kStandIn;
    std::filesystem::permissions(env.work.str() + "/msconverter/msconvert",
                                 std::filesystem::perms::owner_all);
    env.state.set<&SharedValues::ProjectName_file>(env.work.str());
    conversion::addational_formate_converter(env.s, conversion::system_launch());
    const WindowId d = env.ui.last_dialog();
    env.ui.set_choice(d, conversion::kFormatGroup, 1);
    env.ui.queue_files({env.work.str() + "/hang.raw", env.work.str() + "/b.raw"});
    env.ui.clear_effects();
    env.ui.press(d, "   Run   ");
    Effects effects;
    for (const std::string& e : env.ui.effects())
        if (e.rfind("console_line ", 0) != 0)  // how many lines came before the end varies
            effects.push_back(e);
    // After quit nothing further appears: no status, no result message and no console for b.raw.
    EXPECT_EQ(effects, (Effects{"progress 30", "pick_files", "status processing...", "console 101",
                                "quit"}));
}

class NoDialogsUi : public FakeUi {
  public:
    // Every attempt to open a dialog fails.
    WindowId open_dialog(const DialogLayout&) override { throw std::runtime_error("no window"); }
};

TEST(ConvertDialog, AFormatDialogThatCannotBeBuiltGivesError4) {
    ShellEnv<NoDialogsUi> env;
    conversion::addational_formate_converter(env.s, conversion::system_launch());
    // The failure shows as Error 4 right after progress 0, with no dialog effect.
    EXPECT_EQ(env.ui.effects(),
              (Effects{"progress 0",
                       "info Error 4|You did not import a file or you did not import the write "
                       "file. See the documentation file"}));
}

TEST_F(ConvertTest, MenuEntriesRunInTheBackground) {
    // The TH_ entries hand the work to tasks, and wait_idle lets each finish before the next
    // starts, so the effects keep menu order; with nothing queued the .wiff picker returns no
    // files, and the format dialog opens as window 100.
    TH_wiff_to_mzxml(s);
    tasks.wait_idle();
    TH_addational_formate_converter(s);
    tasks.wait_idle();
    EXPECT_EQ(ui.effects(), (Effects{"progress 0", "pick_files", "progress 30", "progress 100",
                                     "progress 0", "dialog 100"}));
}

}  // namespace
}  // namespace kelva::test
