/*
 * Tests for the workbench actions run through a Session: opening MasterView and MultiQuant from
 * the paths in the tool-location files, opening picked files with the desktop shell, quitting,
 * restarting and the exit step. Expected Ui effects are compared as ordered strings. FakeProcesses
 * stamps each call with the Ui's effect count at that moment, so the restart tests can show that
 * processes are ended only after the windows close. A Ui that holds one shell open lets two
 * background actions overlap, which fixes the order in which their effects are recorded.
 */
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "shell/actions.hpp"
#include "shell_fixture.hpp"

namespace kelva::test {
namespace {

using Effects = std::vector<std::string>;

// The ending of the error text when the fake Ui refuses to open a path that exists.
const std::string kNoOpener =
    "no program is set to open it, or no desktop opener (such as xdg-open) is installed.";

using WorkbenchTest = ShellTest;

TEST_F(WorkbenchTest, OpenMasterView) {
    const std::string tool = root.write("MasterView/MV", "");
    tool_file("MVpath.txt", tool);
    // A background action: its effects are read only after wait_idle.
    TH_Open_MW(s);
    tasks.wait_idle();
    EXPECT_EQ(ui.effects(), (Effects{"shell_open " + tool, "history >>> MasterView is Opened\n",
                                     "status MasterView is Opened", "progress 100"}));
}

TEST(WorkbenchOpenTools, FailuresShowTheirBoxAndNothingElse) {
    enum class Setup { NoFile, EmptyFile, MissingPath, Refused, Folder };
    struct Case {
        const char* what;
        Setup setup;
    };
    const Case cases[] = {
        {"no tool-location file", Setup::NoFile},
        {"empty tool-location file", Setup::EmptyFile},
        {"path that does not exist", Setup::MissingPath},
        {"shell refuses the path", Setup::Refused},
        {"tool-location file is a folder", Setup::Folder},
    };
    struct Tool {
        const char* file;
        void (*action)(Session&);
        std::string box;  // the box's title and the first line of its text
    };
    const Tool tools[] = {
        {"MVpath.txt", &Open_MW, "info Error.10|Error, Go back to The documentation\n"},
        {"MQpath.txt", &open_MQ, "info Error.14|Error, Go back to The documentation\n"}};
    for (const auto& tool : tools) {
        for (const auto& c : cases) {
            ShellEnv<> e;
            // Only the Refused case uses this file: because the path exists, the failure comes
            // from the shell alone.
            const std::string installed = e.root.write("Tool/program", "");
            const std::string unreadable = "The tool-location file " + e.work.file(tool.file) +
                                           " is missing or cannot be read.";
            const std::string path_in =
                "The path in " + std::string(tool.file) + " does not exist: ";
            Effects want;
            switch (c.setup) {
                case Setup::NoFile:
                    want = {tool.box + unreadable};
                    break;
                case Setup::EmptyFile:
                    // An empty file gives the does-not-exist text with nothing after the colon.
                    e.work.write(tool.file, "");
                    want = {tool.box + path_in};
                    break;
                case Setup::MissingPath:
                    e.work.write(tool.file, e.root.file("Tool/gone"));
                    want = {tool.box + path_in + e.root.file("Tool/gone")};
                    break;
                case Setup::Refused:
                    e.work.write(tool.file, installed);
                    e.ui.refuse_shell_open(installed);
                    want = {"shell_open " + installed,
                            tool.box + "The system could not open " + installed + ": " + kNoOpener};
                    break;
                case Setup::Folder:
                    // A folder in place of the file reads as missing, with the same text as no
                    // file at all.
                    std::filesystem::create_directory(e.work.file(tool.file));
                    want = {tool.box + unreadable};
                    break;
            }
            tool.action(e.s);
            EXPECT_EQ(e.ui.effects(), want) << tool.file << ": " << c.what;
            // A failed open records nothing in history, status or progress.
            EXPECT_TRUE(e.ui.history().empty());
            EXPECT_EQ(e.ui.status(), "");
            EXPECT_EQ(e.ui.progress(), 0);
        }
    }
}

TEST_F(WorkbenchTest, OpenMultiQuantTwicePlacesTwoArrowsAndTwoLines) {
    const std::string tool = root.write("MultiQuant/MQ", "");
    tool_file("MQpath.txt", tool);
    open_MQ(s);
    open_MQ(s);
    // Opening MultiQuant also places an arrow label, which opening MasterView does not, and does
    // so on each call.
    const Effects once = {"shell_open " + tool, "label 2 500 250 ----->",
                          "history >>> MultiQuant is Opened\n", "status MultiQuant is Opened",
                          "progress 100"};
    Effects twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(ui.effects(), twice);
    EXPECT_EQ(ui.history().size(), 2u);
}

TEST_F(WorkbenchTest, FileOpenOpensEachPickedFileInOrder) {
    const Effects files = {"/d/c.wiff", "/d/a b.txt", "/d/b.csv"};
    // Files are opened in the order the picker returns them, not sorted.
    ui.queue_files(files);
    TH_retrieve(s);
    tasks.wait_idle();
    Effects want = {"pick_files"};
    for (const auto& f : files) {
        want.push_back("shell_open " + f);
        want.push_back("history >>> The File " + f + " opend\n");
    }
    EXPECT_EQ(ui.effects(), want);
}

TEST_F(WorkbenchTest, FileOpenCancelled) {
    retrieve(s);  // nothing queued: a cancelled picker
    EXPECT_EQ(ui.effects(), (Effects{"pick_files"}));
}

TEST(WorkbenchFileOpen, RefusedFileIsReportedAndEndsTheAction) {
    // The refused file exists (nothing opens it) or does not; the files after it are not opened.
    for (const bool exists : {true, false}) {
        ShellEnv<> e;
        const std::string first = e.root.write("1.txt", "");
        // The refused path may not exist; then the box says so instead of naming a missing opener.
        const std::string refused = exists ? e.root.write("2.txt", "") : e.root.file("2.txt");
        // 3.txt exists and could be opened, so its absence from the effects shows that the action
        // stopped at the refusal.
        e.ui.queue_files({first, refused, e.root.write("3.txt", "")});
        e.ui.refuse_shell_open(refused);
        retrieve(e.s);
        EXPECT_EQ(e.ui.effects(),
                  (Effects{"pick_files", "shell_open " + first,
                           "history >>> The File " + first + " opend\n", "shell_open " + refused,
                           "info Error|The file " + refused + " could not be opened: " +
                               (exists ? kNoOpener : std::string("it does not exist."))}))
            << exists;
    }
}

TEST_F(WorkbenchTest, ProgressKeepsLastValueAcrossActions) {
    const std::string tool = root.write("MasterView/MV", "");
    tool_file("MVpath.txt", tool);
    Open_MW(s);
    ui.queue_files({"/d/1.txt"});
    retrieve(s);  // sets neither progress nor status
    open_MQ(s);   // fails: no MQpath.txt
    // Each progress value set is recorded: there is a single 100 because retrieve and the failed
    // open_MQ set none.
    EXPECT_EQ(ui.progress_values(), (std::vector<int>{100}));
    EXPECT_EQ(ui.progress(), 100);
    EXPECT_EQ(ui.status(), "MasterView is Opened");
}

// Holds the shell's "open" of one path until the test lets it go, so that another action can run
// in between.
class GateUi : public FakeUi {
  public:
    explicit GateUi(std::string held) : held_(std::move(held)) {}
    bool shell_open(const std::string& path) override {
        // FakeUi records the effect before the hold, so a test can wait for it and know the worker
        // is blocked.
        bool ok = FakeUi::shell_open(path);
        if (path == held_) {
            std::unique_lock l(m_);
            // The predicate covers spurious wakeups and a release that comes before the wait
            // begins.
            cv_.wait(l, [this] { return released_; });
        }
        return ok;
    }
    void release() {
        // The flag is changed under the mutex, so that the waiting thread cannot miss it between
        // its check and its sleep.
        std::lock_guard l(m_);
        released_ = true;
        cv_.notify_all();
    }

  private:
    std::string held_;
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
};

TEST(WorkbenchConcurrency, TwoActionsRunAtOnceEffectsInIssueOrder) {
    TempDir work, root;
    const std::string mv = root.write("MasterView/MV", "");
    const std::string mq = root.write("MultiQuant/MQ", "");
    work.write("MVpath.txt", mv);
    work.write("MQpath.txt", mq);
    GateUi ui(mq);
    SharedState state;
    FakeProcesses processes(ui);
    TaskRunner tasks;
    Session s{ui, state, processes, tasks, work.str(), root.str()};

    TH_open_MQ(s);  // returns at once; its worker waits inside the shell's open
    ASSERT_TRUE(ui.wait_for("shell_open " + mq));
    TH_Open_MW(s);  // runs to its end while the first is still going
    // MasterView's whole run is recorded while MultiQuant is held; after the release, MultiQuant's
    // remaining effects follow. Effects are recorded when they happen, not grouped by action.
    ASSERT_TRUE(ui.wait_for("progress 100"));
    ui.release();
    tasks.wait_idle();

    EXPECT_EQ(ui.effects(),
              (Effects{"shell_open " + mq, "shell_open " + mv, "history >>> MasterView is Opened\n",
                       "status MasterView is Opened", "progress 100", "label 2 500 250 ----->",
                       "history >>> MultiQuant is Opened\n", "status MultiQuant is Opened",
                       "progress 100"}));
    EXPECT_EQ(ui.history(), (Effects{">>> MasterView is Opened\n", ">>> MultiQuant is Opened\n"}));
}

TEST_F(WorkbenchTest, QuiteClosesEverything) {
    ui.open_workbench();
    ui.clear_effects();
    quite(s);
    EXPECT_EQ(ui.effects(), (Effects{"quit"}));
    EXPECT_FALSE(ui.is_open(kWorkbench));
    EXPECT_TRUE(processes.calls.empty());
}

TEST_F(WorkbenchTest, RestartEndsOtherInstancesThenWaitsForANewOne) {
    // The own pid is 10: pids 11 and 13 share the image name and are ended, 12 has another name
    // and 10 is this process.
    processes.table = {{10, "KELVA.exe"}, {11, "KELVA.exe"}, {12, "Other.exe"}, {13, "KELVA.exe"}};
    restart(s);
    // Each stamp reads @1 because "quit" is the only effect recorded before the processes are
    // touched.
    EXPECT_EQ(ui.effects(), (Effects{"quit"}));
    // After the windows closed (one Ui effect so far): the others, never this process, then the
    // new instance.
    EXPECT_EQ(processes.calls,
              (Effects{"terminate 11 @1", "terminate 13 @1", "start KELVA.exe @1"}));
}

TEST_F(WorkbenchTest, RestartThatCannotStartEndsWithoutNewInstance) {
    processes.table = {{10, "KELVA.exe"}};
    // No other instance runs, so nothing is terminated; the failed start still leaves only the
    // quit effect.
    processes.start_result = false;
    restart(s);
    EXPECT_EQ(ui.effects(), (Effects{"quit"}));
    EXPECT_EQ(processes.calls, (Effects{"start KELVA.exe @1"}));
}

TEST_F(WorkbenchTest, ExitStepEndsEveryOtherInstanceAndLeavesItsOwnEndToTheCaller) {
    processes.table = {{10, "KELVA.exe"}, {11, "KELVA.exe"}, {12, "Other.exe"}, {13, "KELVA.exe"}};
    // Returns 0 and ends the other instances, but records no Ui effect and does not quit; the @0
    // stamps show nothing was recorded first.
    EXPECT_EQ(exit_step(s), 0);
    EXPECT_EQ(processes.calls, (Effects{"terminate 11 @0", "terminate 13 @0"}));
    EXPECT_TRUE(ui.effects().empty());
}

}  // namespace
}  // namespace kelva::test
