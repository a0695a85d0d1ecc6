// The workbench actions of the peak metric tables, on the scripted Ui: their exact effects, what
// each writes back into the Filtration method, and what survives a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filtration/actions.hpp"
#include "support/session_env.hpp"
#include "table/number_text.hpp"
#include "table/workbook.hpp"

namespace kelva::filtration {
namespace {

using Effects = std::vector<std::string>;
using test::read_file;

// Several failing steps show this text at the start of an error box; the checks that expect a
// reason after it also look for the empty line that separates the two.
const char* const kBadInput =
    "Sorry, you did not enter a valid information, please Go back to the documentation";
// The whole effect of any table import while no readable method is loaded: an info box, not an
// error box, and nothing else is shown.
const char* const kNoMethod =
    "info Error.17|Please Import the Filtration method first, Go back to The documentation";

// Renders each cell of the named column through value_text, top row first, so a whole column can
// be compared with plain strings.
std::vector<std::string> column_texts(const DataTable& t, const std::string& name) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < t.rows(); ++r)
        out.push_back(value_text(t.column(name).at(r)));
    return out;
}

// A workbench session with a small Filtration method on disk and the tables MultiQuant exports.
struct PeakEnv : test::Env<> {
    // The path is fixed when the environment is built, but the session only learns of it once
    // import_method runs.
    std::string method = dir.file("Filtration_method.xlsx");

    // Three method rows, with a1 and a2 sharing one Metabolite ID; the rows are in the order a1,
    // a2, b1, which rt_table deliberately does not follow.
    PeakEnv() {
        const std::vector<Value> ids = {std::string("A+H"), std::string("A+H"), std::string("B+H")};
        const std::vector<Value> names = {std::string("a1"), std::string("a2"), std::string("b1")};
        write_workbook(DataTable::from_columns(
                           {"index", "Metabolite ID", "Name", "Transition level (Sympol)"},
                           {Column::integers({0, 1, 2}), Column::texts(ids), Column::texts(names),
                            Column::texts({std::string("P"), std::string("D"), std::string("P")})}),
                       method);
    }
    // A peak table: header, the two lines MultiQuant writes under it, then the components.
    std::string table(const std::string& name, const std::string& header,
                      const std::string& components) {
        // The two lines after the header are filler that the parser discards whatever they hold.
        return dir.write(name, header + "\nunits\t\t\t\t\nsecond\t\t\t\t\n" + components);
    }
    // The "Blank 1" column holds 9 in every row and must stay out of the means. a1's S3 cell is
    // empty and counts as 0, so the default gives (5 + 3 + 0) / 3 = 8/3, and "11" gives 14/3.
    std::string rt_table(const char* a1 = "5") {
        return table("rt.txt", "Sample Name\tS1\tS2\tBlank 1\tS3",
                     std::string("b1\t2\t2\t9\t2\na1\t") + a1 + "\t3\t9\t\na2\t1\t1\t9\t1\n");
    }
    // Both blank columns are named "Blank". With N = 2, a1 has sample mean 15 and blank mean 2,
    // giving 15 / (2 + 2) = 3.75. a2 gives 1 / (0 + 2) = 0.5, and b1 gives 4 / (2 + 2) = 1.0.
    std::string height_table() {
        return table("height.txt", "Sample Name\tS1\tS2\tBlank\tBlank",
                     "a1\t10\t20\t1\t3\na2\t1\t1\t0\t0\nb1\t4\t4\t2\t2\n");
    }
    // The queued path answers the next file picker, so the main database import reads the method
    // written by the constructor.
    void import_method() {
        ui.queue_file(method);
        open(&TH_open_main_database);
    }
    // The button text must match the label the import placed on the workbench exactly, including
    // the leading space of " RUN Ratio".
    void run(void (*import)(Session&), const std::string& file, const std::string& button) {
        ui.queue_file(file);
        open(import);
        press(kWorkbench, button);
    }
    // Reads the method file back, so checks see what was written rather than the session's
    // in-memory table.
    DataTable on_disk() const { return read_workbook(method); }
};

// Each importer gets a fresh environment, so no method is ever loaded before the first attempt.
TEST(PeakMetricActions, TableImportsNeedAReadableFiltrationMethodFirst) {
    for (auto* import : {&TH_open_RT, &TH_open_width, &TH_open_Hei}) {
        PeakEnv e;
        e.open(import);
        EXPECT_EQ(e.ui.effects(), (Effects{kNoMethod}));
        // A method path that no longer reads as a workbook fails the check as well.
        e.state.set<&SharedValues::main_excel_name>(e.dir.write("broken.xlsx", "not a zip"));
        e.ui.clear_effects();
        e.open(import);
        EXPECT_EQ(e.ui.effects(), (Effects{kNoMethod}));
    }
}

TEST(PeakMetricActions, ImportOfTheFiltrationMethod) {
    PeakEnv e;
    e.import_method();
    EXPECT_EQ(
        e.ui.effects(),
        (Effects{"progress 0", "pick_file", "progress 100", "history >>> Database File is Opened\n",
                 "status Database file is Opened", "label 2 170 400 ----->"}));
    EXPECT_EQ(e.state.get<&SharedValues::main_excel>()->rows(), 3u);

    // A cancelled picker: the empty path is kept, the table read earlier stays.
    e.ui.clear_effects();
    // An empty queued path stands for a picker the user cancelled.
    e.ui.queue_file("");
    e.open(&TH_open_main_database);
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0", "pick_file", std::string("error Error|") + kBadInput}));
    // The stored name becomes the empty string, while the table read by the first import is kept
    // with its 3 rows.
    EXPECT_EQ(e.state.get<&SharedValues::main_excel_name>(), std::optional<std::string>(""));
    EXPECT_EQ(e.state.get<&SharedValues::main_excel>()->rows(), 3u);

    e.ui.clear_effects();
    // A text file in place of a workbook fails on reading. The third effect is the error box,
    // whose reason follows the shared text after an empty line.
    e.ui.queue_file(e.dir.write("notes.txt", "hello"));
    e.open(&TH_open_main_database);
    ASSERT_EQ(e.ui.effects().size(), 3u);
    EXPECT_EQ(e.ui.effects()[2].rfind(std::string("error Error|") + kBadInput + "\n\n", 0), 0u)
        << e.ui.effects()[2];
}

TEST(PeakMetricActions, RtImportAndRunThenASecondPressAndANewImport) {
    PeakEnv e;
    e.import_method();
    e.ui.clear_effects();
    e.ui.queue_file(e.rt_table());
    e.open(&TH_open_RT);
    // The RT import ends by placing its label and "Run RT" button on the workbench.
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0", "pick_file", "progress 50", "progress 80",
                       "button 2 430 340 Run RT", "label 2 370 345 ----->", "progress 100",
                       "status The RT File is Imported", "history >>> The RT File is Imported\n"}));
    e.ui.clear_effects();
    e.press(kWorkbench, "Run RT");
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 30", "progress 70", "progress 100", "status The RT is calculated",
                       "history >>> The RT is calculated\n", "info Result|Result  Saved"}));
    // The run joins avr_RT_sample as the last column and writes it to disk. Names keep the
    // method's order a1, a2, b1, although the table lists b1 first.
    DataTable disk = e.on_disk();
    EXPECT_EQ(disk.names().back(), "avr_RT_sample");
    EXPECT_EQ(column_texts(disk, "Name"), (std::vector<std::string>{"a1", "a2", "b1"}));
    // a1: 5, 3 and an empty cell (0); the "Blank 1" column stays out.
    EXPECT_NEAR(*disk.column("avr_RT_sample").number_at(0), 8.0 / 3.0, 1e-12);

    // The run consumed its table: a second press fails and leaves the file alone.
    const std::string before = read_file(e.method);
    // The run consumed its table, so a second press fails with Error.18; the file is compared byte
    // for byte to show it was not touched.
    e.ui.clear_effects();
    e.press(kWorkbench, "Run RT");
    ASSERT_EQ(e.ui.effects().size(), 1u);
    EXPECT_EQ(e.ui.effects()[0].rfind(std::string("error Error.18|") + kBadInput, 0), 0u);
    EXPECT_EQ(read_file(e.method), before);

    // A new import and run replaces the column, with the note.
    e.run(&TH_open_width, e.rt_table(), "Run Width");
    e.ui.clear_effects();
    // The method already holds avr_RT_sample from the first run and avr_width_sample from the
    // width run. The second RT run with a1 = 11 therefore replaces the RT column and shows the
    // rewrite note.
    e.run(&TH_open_RT, e.rt_table("11"), "Run RT");
    const Effects& fx = e.ui.effects();
    // Only the last seven effects belong to the RT run. In them, the note comes between progress
    // 70 and progress 100.
    ASSERT_GE(fx.size(), 12u);
    EXPECT_EQ(
        Effects(fx.end() - 7, fx.end()),
        (Effects{"progress 30", "progress 70", "info Note|Note!! KELVA re-write the old result",
                 "progress 100", "status The RT is calculated",
                 "history >>> The RT is calculated\n", "info Result|Result  Saved"}));
    disk = e.on_disk();
    // The replaced column is dropped and appended again, so it now ends up after avr_width_sample.
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"index", "Metabolite ID", "Name",
                                                      "Transition level (Sympol)",
                                                      "avr_width_sample", "avr_RT_sample"}));
    // (11 + 3 + 0) / 3 = 14/3.
    EXPECT_NEAR(*disk.column("avr_RT_sample").number_at(0), 14.0 / 3.0, 1e-12);
}

TEST(PeakMetricActions, WidthImportAndRunInTheirOwnOrder) {
    PeakEnv e;
    e.import_method();
    e.ui.clear_effects();
    e.run(&TH_open_width, e.rt_table(), "Run Width");
    // The width import shows its label before its button, unlike the RT import. Its run reports
    // "Result Saved" before its status line, where the RT run does the reverse.
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0", "pick_file", "progress 40", "progress 70",
                       "label 2 370 400 ----->", "button 2 430 400 Run Width", "progress 100",
                       "status The Width is Imported", "history >>> The Width is Imported\n",
                       "progress 30", "progress 70", "progress 100", "info Result|Result  Saved",
                       "status The Width is calculated", "history >>> The Width is calculated\n"}));
    EXPECT_EQ(e.on_disk().names().back(), "avr_width_sample");
}

TEST(PeakMetricActions, HeightRatioFailsOnTheEmptyEntryThenRunsOnceItHoldsANumber) {
    PeakEnv e;
    e.import_method();
    e.ui.clear_effects();
    e.ui.queue_file(e.height_table());
    e.open(&TH_open_Hei);
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0", "pick_file", "progress 30", "label 2 345 463 ----->",
                       "label 2 380 463 Sample:Blank", "progress 60", "entry 2 465 463 e_blank",
                       "label 2 525 463 ----->", "button 2 580 460  RUN Ratio", "progress 100",
                       "status The Height File is Imported",
                       "history >>> The Height ratio is Imported\n"}));
    e.ui.clear_effects();
    e.press(kWorkbench, " RUN Ratio");
    // The run reaches progress 40 before it reads the empty entry and fails with Error.20 and
    // three effects.
    ASSERT_EQ(e.ui.effects().size(), 3u);
    EXPECT_EQ(e.ui.effects()[1], "progress 40");
    EXPECT_EQ(e.ui.effects()[2].rfind(std::string("error Error.20|") + kBadInput, 0), 0u);

    // Surrounding spaces are trimmed, so " 2 " is read as N = 2.
    e.ui.set_entry(kWorkbench, "e_blank", " 2 ");
    e.ui.clear_effects();
    e.press(kWorkbench, " RUN Ratio");
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0", "progress 40", "progress 80", "progress 100",
                       "label 2 700 400 ---->", "info Result|Result Height ratio  Saved",
                       "status The Height ratio is calculated",
                       "history >>> The Height ratio is calculated\n", "label 2 630 402 ------>"}));
    const DataTable disk = e.on_disk();
    EXPECT_EQ(disk.names().back(), "avr_high_sample");
    // The ratios worked out above for height_table: 3.75 for a1, 0.5 for a2 and 1.0 for b1.
    EXPECT_EQ(column_texts(disk, "Ratio"), (std::vector<std::string>{"3.75", "0.5", "1.0"}));

    // A new import places a new, empty entry: the number typed before does not carry over.
    e.ui.queue_file(e.height_table());
    // A fresh import places a new entry, so the earlier " 2 " is gone.
    e.open(&TH_open_Hei);
    EXPECT_EQ(e.ui.entry_text(kWorkbench, "e_blank"), "");
}

TEST(PeakMetricActions, FailedWriteKeepsTheFileButTheJoinedTableIsInUse) {
    PeakEnv e;
    e.import_method();
    const std::string before = read_file(e.method);
    // The method's path now names a folder: the file cannot be replaced.
    const std::string folder = e.dir.file("held");
    // A folder stands at the path given to the session, so the run's write to that path cannot
    // succeed.
    std::filesystem::create_directory(folder);
    e.ui.queue_file(e.rt_table());
    e.open(&TH_open_RT);
    // The path is swapped after the RT import, so the import itself still sees the real method.
    e.state.set<&SharedValues::main_excel_name>(folder);
    e.ui.clear_effects();
    e.press(kWorkbench, "Run RT");
    ASSERT_EQ(e.ui.effects().size(), 3u);
    EXPECT_EQ(e.ui.effects()[2].rfind(std::string("error Error.18|") + kBadInput + "\n\n", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(read_file(e.method), before);
    // The joined column is already in the session's table even though the write failed, so the
    // table and the file now differ.
    EXPECT_TRUE(e.state.get<&SharedValues::main_excel>()->has("avr_RT_sample"));
}

// The three buttons are pressed back to back, and only then does the test wait for the task runner
// to go idle.
TEST(PeakMetricActions, AveragingRunsStartedTogetherKeepEachOthersColumns) {
    PeakEnv e;
    e.import_method();
    e.ui.queue_file(e.rt_table());
    e.open(&TH_open_RT);
    e.ui.queue_file(e.rt_table());
    e.open(&TH_open_width);
    e.ui.queue_file(e.height_table());
    e.open(&TH_open_Hei);
    e.ui.set_entry(kWorkbench, "e_blank", "1");
    e.ui.press(kWorkbench, "Run RT");
    e.ui.press(kWorkbench, "Run Width");
    e.ui.press(kWorkbench, " RUN Ratio");
    e.tasks.wait_idle();
    // Every run's column must be present in both the shared table and the file. Each method name
    // occurs once in the peak tables, so the row count stays 3.
    for (const DataTable& t : {*e.state.get<&SharedValues::main_excel>(), e.on_disk()}) {
        EXPECT_TRUE(t.has("avr_RT_sample"));
        EXPECT_TRUE(t.has("avr_width_sample"));
        EXPECT_TRUE(t.has("Ratio"));
        EXPECT_EQ(t.rows(), 3u);
    }
}

}  // namespace
}  // namespace kelva::filtration
