/*
 * Tests for the launcher actions, run through a Session over a FakeUi: the automatic tool search,
 * the manual path dialog, the output-folder picker, the start gate and About. Each test compares
 * the ordered strings the fake Ui records with exact expected strings, and reads MVpath.txt and
 * MQpath.txt in the working folder. The search walks the root folder, while the gate only reads
 * the two files and the output folder held in the shared state. TH_ actions run on the TaskRunner,
 * so a test waits for it to go idle before it checks anything.
 */
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/actions.hpp"
#include "shell_fixture.hpp"

namespace kelva::test {
namespace {

namespace fs = std::filesystem;
using Effects = std::vector<std::string>;

// Expected effect strings are compared byte for byte, so their spelling and spacing must stay
// exactly as they are here.
const std::string kSearching = "label 1 55 145 Searching for the requirements, Please Wait";
// The box names the folder the search walked.
std::string check_box(const std::string& searched) {
    return "info Check requirements|Please make sure that MasterView and MultiQuant are installed "
           "on " +
           searched + " or enter a new paths for it!!";
}
// The blank label is 76 spaces; a count that differs by one fails every case that expects it.
const std::string kBlank = "label 1 55 150 " + std::string(76, ' ');
const std::string kErorr1 =
    "info Erorr.1|MasterView or/and MultiQuant paths are not available, please insert them. See "
    "the documentation file.!!";
const std::string kErorr2 =
    "info Erorr.2|No output folder available, please choose one. See the documentation file.!!";
// The effects a passing gate records, in this order, shared by the gate cases that succeed.
const Effects kWorkbenchOpens = {"close 1", "workbench", "history >>> The program   started\n"};

// Built from the platform's separator so that the expected search results match how the search
// joins path parts.
const std::string kSep(1, static_cast<char>(fs::path::preferred_separator));

using LauncherTest = ShellTest;

TEST_F(LauncherTest, AutoCheckFindsBothToolsWritesFilesAndTicks) {
    root.write("SCIEX/MasterView/MV", "");
    root.write("SCIEX/MultiQuant/MQ", "");
    // A lowercase mv beside MQ must not be taken for MasterView; the expected MVpath.txt still
    // names the MV under MasterView.
    root.write("SCIEX/MultiQuant/mv", "");
    // The test can only read the effects after wait_idle, because the action runs on the
    // TaskRunner.
    TH_Auto_Check(s);  // in the background
    tasks.wait_idle();
    EXPECT_EQ(ui.effects(), (Effects{kSearching, "image 1 185 105 True.png"}));
    EXPECT_EQ(read_file(work.file("MVpath.txt")),
              root.str() + kSep + "SCIEX" + kSep + "MasterView" + kSep + "MV");
    EXPECT_EQ(read_file(work.file("MQpath.txt")),
              root.str() + kSep + "SCIEX" + kSep + "MultiQuant" + kSep + "MQ");
}

TEST(LauncherCheck, MissingToolWritesNothingAndOpensManualDialog) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
    };
    // Near misses differ in letter case or extension, or use the tool's name for a folder; all of
    // them count as not found.
    const Case cases[] = {
        {"nothing installed", {}},
        {"only MasterView", {"MasterView/MV"}},
        {"only MultiQuant", {"MultiQuant/MQ"}},
        {"near misses only", {"a/mv", "b/MV.exe", "c/MQ.txt", "MV/x", "MQ/y", "d/mq"}},
    };
    for (const auto& c : cases) {
        // A fresh environment for each case, so files left by one case cannot satisfy the next.
        ShellEnv<> e;
        // An existing MVpath.txt shows that a failed search leaves the old file untouched rather
        // than emptying it.
        e.work.write("MVpath.txt", "from an earlier run");
        for (const auto& f : c.files)
            e.root.write(f, "");

        Auto_Check(e.s);

        EXPECT_EQ(e.ui.effects(),
                  (Effects{kSearching, check_box(e.root.str()), kBlank, "dialog 100"}))
            << c.what;
        // Neither file is written, also when one tool was found.
        EXPECT_EQ(read_file(e.work.file("MVpath.txt")), "from an earlier run") << c.what;
        EXPECT_FALSE(fs::exists(e.work.file("MQpath.txt"))) << c.what;
    }
}

TEST_F(LauncherTest, CheckBoxKeepsTheSearchedFolderOnOneLine) {
    // Spaces inside the folder's path become no-break spaces: a wrapping box cannot split it.
    Session in_program_files{ui, state, processes, tasks, work.str(), root.file("Program Files")};
    Auto_Check(in_program_files);
    EXPECT_EQ(ui.effects(), (Effects{kSearching,
                                     check_box(root.str() + "/Program\xC2\xA0"
                                                            "Files"),
                                     kBlank, "dialog 100"}));
}

TEST_F(LauncherTest, AutoCheckThatCannotWriteEndsSilentlyWithoutTick) {
    root.write("MasterView/MV", "");
    root.write("MultiQuant/MQ", "");
    // A folder in place of MQpath.txt makes the write fail: only the searching label is recorded,
    // with no box and no tick.
    fs::create_directory(work.file("MQpath.txt"));  // a folder where the file should go
    Auto_Check(s);
    EXPECT_EQ(ui.effects(), (Effects{kSearching}));
}

TEST_F(LauncherTest, ManualPathDialogLayout) {
    import_your_path(s);
    EXPECT_EQ(ui.effects(), (Effects{kBlank, "dialog 100"}));
    const DialogLayout d = ui.dialog(100);
    EXPECT_EQ(d.parent, kLauncher);
    struct Cell {
        WidgetKind kind;
        int row, column;
        std::string text;
    };
    const std::vector<Cell> want = {
        {WidgetKind::Label, 0, 0, " Set the MasterView Path "},
        {WidgetKind::Entry, 0, 1, ""},
        {WidgetKind::Label, 0, 2, " e.g.: C:\\Program Files\\MasterView "},
        {WidgetKind::Label, 1, 0, " Set the MultiQuant Path "},
        {WidgetKind::Entry, 1, 1, ""},
        {WidgetKind::Label, 1, 2, " e.g.: C:\\Program Files\\MultiQuant "},
        {WidgetKind::Button, 2, 2, "Ok"},
    };
    ASSERT_EQ(d.items.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(d.items[i].kind, want[i].kind) << i;
        EXPECT_EQ(d.items[i].row, want[i].row) << i;
        EXPECT_EQ(d.items[i].column, want[i].column) << i;
        EXPECT_EQ(d.items[i].text, want[i].text) << i;
    }
    // Distinct names for the two entries let set_entry reach each of them separately.
    EXPECT_NE(d.items[1].name, d.items[4].name);
}

TEST_F(LauncherTest, OkWritesEntriesExactlyAsTyped) {
    import_your_path(s);
    const DialogLayout d = ui.dialog(100);
    // Leading and trailing spaces are kept, which shows the Ok handler does not trim.
    ui.set_entry(100, d.items[1].name, "  C:\\Program Files\\MasterView ");
    ui.set_entry(100, d.items[4].name, "D:\\MQ");
    // Clearing here leaves only the effects of pressing Ok to compare.
    ui.clear_effects();
    ui.press(100, "Ok");
    EXPECT_EQ(ui.effects(), (Effects{"image 1 185 105 True.png", "close 100"}));
    EXPECT_EQ(read_file(work.file("MVpath.txt")), "  C:\\Program Files\\MasterView ");
    EXPECT_EQ(read_file(work.file("MQpath.txt")), "D:\\MQ");
}

TEST_F(LauncherTest, OkWithEmptyEntriesWritesEmptyFilesThenGateRefuses) {
    // An output folder is set, so the empty tool files are the only reason the gate refuses.
    state.set<&SharedValues::ProjectName>(std::string("/out"));
    import_your_path(s);
    ui.press(100, "Ok");
    EXPECT_EQ(read_file(work.file("MVpath.txt")), "");
    EXPECT_EQ(read_file(work.file("MQpath.txt")), "");
    ui.clear_effects();
    everything_is_okay(s);
    EXPECT_EQ(ui.effects(), (Effects{kErorr1}));
}

TEST_F(LauncherTest, OkThatCannotWriteEndsSilentlyDialogStaysOpen) {
    // The working folder does not exist, so writing either tool-location file fails.
    Session elsewhere{ui, state, processes, tasks, work.file("missing-folder"), root.str()};
    import_your_path(elsewhere);
    ui.clear_effects();
    ui.press(100, "Ok");
    EXPECT_EQ(ui.effects(), Effects{});
    EXPECT_TRUE(ui.is_open(100));
}

TEST_F(LauncherTest, OutputFolderChosenOrCancelled) {
    // The queued folder answers the next picker; the second call finds the queue empty, which the
    // fake treats as a cancel.
    ui.queue_folder("/data/study 7");
    Old_project(s);
    EXPECT_EQ(ui.effects(), (Effects{"pick_folder", "image 1 210 161 True.png",
                                     "info OutPut Folder|Your OutPut Folder is: /data/study 7"}));
    EXPECT_EQ(state.get<&SharedValues::ProjectName>(), "/data/study 7");

    // Cancelled: no output folder any more (the one chosen before is dropped) and no tick; the
    // start gate then asks for a folder.
    ui.clear_effects();
    Old_project(s);
    EXPECT_EQ(ui.effects(),
              (Effects{"pick_folder",
                       "info OutPut Folder|No output folder chosen: the folder picker was "
                       "cancelled."}));
    EXPECT_FALSE(state.get<&SharedValues::ProjectName>().has_value());
    // Valid tool files let the gate get past its first check and reach the folder check.
    tool_file("MVpath.txt", "C:\\MV");
    tool_file("MQpath.txt", "C:\\MQ");
    ui.clear_effects();
    everything_is_okay(s);
    EXPECT_EQ(ui.effects(), (Effects{kErorr2}));
}

TEST(LauncherGate, Cases) {
    struct Case {
        const char* what;
        const char* mv;  // nullptr: no file
        const char* mq;
        const char* folder;  // nullptr: none chosen
        Effects want;
    };
    const Case cases[] = {
        {"no tool files", nullptr, nullptr, "/out", {kErorr1}},
        {"only MVpath.txt", "C:\\MV", nullptr, "/out", {kErorr1}},
        {"only MQpath.txt", nullptr, "C:\\MQ", "/out", {kErorr1}},
        {"empty MVpath.txt", "", "C:\\MQ", "/out", {kErorr1}},
        {"empty MQpath.txt", "C:\\MV", "", "/out", {kErorr1}},
        {"no output folder", "C:\\MV", "C:\\MQ", nullptr, {kErorr2}},
        {"tool files checked before folder", nullptr, nullptr, nullptr, {kErorr1}},
        {"earlier run's files", "C:\\MV", "C:\\MQ", "/out", kWorkbenchOpens},
        {"spaces count as located", "   ", " ", "/out", kWorkbenchOpens},
        {"empty output folder", "C:\\MV", "C:\\MQ", "", {kErorr2}},
    };
    for (const auto& c : cases) {
        ShellEnv<> e;
        // Tools that a search would find are present, so a refusal can only come from the files
        // the gate reads.
        e.root.write("MasterView/MV", "");  // a search would find these: the gate never searches
        e.root.write("MultiQuant/MQ", "");
        if (c.mv)
            e.work.write("MVpath.txt", c.mv);
        if (c.mq)
            e.work.write("MQpath.txt", c.mq);
        if (c.folder)
            e.state.set<&SharedValues::ProjectName>(std::string(c.folder));

        everything_is_okay(e.s);

        EXPECT_EQ(e.ui.effects(), c.want) << c.what;
        // When the gate passes, ProjectName_file takes the chosen folder, the history holds only
        // the start line, and status and progress keep their starting values.
        if (c.want == kWorkbenchOpens) {
            EXPECT_EQ(e.state.get<&SharedValues::ProjectName_file>(), std::string(c.folder))
                << c.what;
            EXPECT_EQ(e.ui.history(), (Effects{">>> The program   started\n"})) << c.what;
            EXPECT_EQ(e.ui.status(), "") << c.what;
            EXPECT_EQ(e.ui.progress(), 0) << c.what;
        } else {
            // A refused gate leaves ProjectName_file unset.
            EXPECT_FALSE(e.state.get<&SharedValues::ProjectName_file>().has_value()) << c.what;
        }
        // The gate reads the tool-location files and never writes them.
        EXPECT_EQ(fs::exists(e.work.file("MVpath.txt")), c.mv != nullptr) << c.what;
    }
}

// A workbench that fails while it is being built.
class BrokenWorkbenchUi : public FakeUi {
  public:
    // Records the workbench effect first and then throws, so the expected effects show how far the
    // gate got before it failed.
    void open_workbench() override {
        FakeUi::open_workbench();
        throw std::runtime_error("cannot build the window");
    }
};

TEST(LauncherGateFailure, WorkbenchSetUpFailureShowsErorr2) {
    ShellEnv<BrokenWorkbenchUi> e;
    e.work.write("MVpath.txt", "C:\\MV");
    e.work.write("MQpath.txt", "C:\\MQ");
    e.state.set<&SharedValues::ProjectName>(std::string("/out"));
    everything_is_okay(e.s);
    EXPECT_EQ(e.ui.effects(), (Effects{"close 1", "workbench", kErorr2}));
}

// Nothing stops a second window, so each press adds one more "about" effect.
TEST_F(LauncherTest, AboutOpensOneMoreWindowEachPress) {
    About(s);
    About(s);
    EXPECT_EQ(ui.effects(), (Effects{"about", "about"}));
}

}  // namespace
}  // namespace kelva::test
