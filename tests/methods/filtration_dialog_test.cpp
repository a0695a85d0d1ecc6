/*
 * Drives the filtration dialog end to end through the test Env, which records each UI call as an
 * effect string such as "progress 25" or "close 3" and also holds the shared values, the output
 * folder and the task queue. Each test opens the dialog with TH_Generate_excel_for_filtration,
 * picks a file with Import, ticks ionization modes and presses Run. It then checks the effects,
 * the progress trail, the written Filtration_method.xlsx and whether the window closed. Failure
 * cases check that exactly one info box appears and that neither the dialog nor an earlier output
 * file is touched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "methods/actions.hpp"
#include "methods/filtration_method.hpp"
#include "methods_env.hpp"
#include "table/workbook.hpp"

namespace kelva::methods::filtration {
namespace {

using test::read_file;
using test::methods::Effects;
using test::methods::Env;
using test::methods::fixture;
using test::methods::NoDialogUi;

// Captions keep their padding spaces and must equal the button texts listed in the Layout test.
const char* const kImport = "  Import the MQ_Filteration_method  ";
const char* const kRun = "   Run   ";

TEST(FiltrationDialog, Layout) {
    Env<> e;
    const WindowId w = e.open(&TH_Generate_excel_for_filtration);
    ASSERT_NE(w, kNoWindow);
    // Opening resets progress to 0 before the dialog appears, and the dialog effect carries the
    // window id that open returned.
    EXPECT_EQ(e.ui.effects(), (Effects{"progress 0", "dialog " + std::to_string(w)}));
    const DialogLayout dlg = e.ui.dialog(w);
    EXPECT_EQ(dlg.title, "KELVA");
    EXPECT_TRUE(dlg.icon);
    EXPECT_EQ(dlg.parent, kWorkbench);
    ASSERT_NO_FATAL_FAILURE(test::expect_items(
        dlg,
        {{WidgetKind::Check, 0, 0, "Ionization mode : Positive", "positive", 0, Align::Left},
         {WidgetKind::Check, 1, 0, "Ionization mode : Negative", "negative", 0, Align::Left},
         {WidgetKind::Button, 2, 1, "  Import the MQ_Filteration_method  ", "", 0, Align::Natural},
         {WidgetKind::Button, 2, 2, "   Run   ", "", 0, Align::Natural}}));
    // Both boxes start unticked.
    EXPECT_FALSE(e.ui.checked(w, "positive"));
    EXPECT_FALSE(e.ui.checked(w, "negative"));
}

TEST(FiltrationDialog, DialogThatCannotBeBuilt) {
    // NoDialogUi cannot build the window, so open still resets progress but then shows the
    // Error.16 box instead of a dialog effect.
    Env<NoDialogUi> e;
    e.open(&TH_Generate_excel_for_filtration);
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0",
                       "info Error.16|Something going wrong, Go back to The documentation"}));
}

TEST(FiltrationDialog, FullRunBothTickedGivesNegative) {
    Env<> e;
    const WindowId w = e.open(&TH_Generate_excel_for_filtration);
    e.ui.queue_file(fixture("mq_filtration_method.txt"));
    e.ui.press(w, kImport);  // on the click
    // No task is left queued after the click, and the picked path is already stored in
    // MQ_method_file before Run is pressed.
    EXPECT_EQ(e.tasks.running(), 0);
    EXPECT_EQ(e.state.get<&SharedValues::MQ_method_file>(),
              std::optional<std::string>(fixture("mq_filtration_method.txt")));
    // With both modes ticked the run uses Negative, as every output row checked below shows.
    e.ui.set_checked(w, kPositiveCheck, true);
    e.ui.set_checked(w, kNegativeCheck, true);
    e.press(w, kRun);
    // 0 comes from opening and 100 from the import, then 25, 50 and 80 are reported while the
    // table is built, and 100 once it is saved.
    EXPECT_EQ(e.ui.progress_values(), (std::vector<int>{0, 100, 25, 50, 80, 100}));
    EXPECT_EQ(
        e.ui.effects(),
        (Effects{"progress 0", "dialog " + std::to_string(w), "pick_file", "status File opened",
                 "history >>> File Imported\n", "progress 100", "status Loading... ", "progress 25",
                 "progress 50", "progress 80", "progress 100", "status Method Generated",
                 "history >>> Method is Generated\n", "status Excel file created",
                 "info Result|Filtration Method Saved",
                 "history >>> Filtration  Method File is Generated\n",
                 "close " + std::to_string(w)}));
    EXPECT_FALSE(e.ui.is_open(w));
    // The fixture yields eight rows, and the mode chosen at Run is written into each of them.
    const DataTable t = read_workbook(e.out.file("Filtration_method.xlsx"));
    ASSERT_EQ(t.rows(), 8u);
    for (std::size_t r = 0; r < t.rows(); ++r)
        EXPECT_EQ(t.cell(r, "ionization mode"), Value(std::string("Negative"))) << r;
}

TEST(FiltrationDialog, OutputFolderThatCannotBeWritten) {
    Env<> e;
    const WindowId w = e.open(&TH_Generate_excel_for_filtration);
    // Pointing the output folder at a path that does not exist makes the write fail; the method
    // file is set directly instead of through the picker.
    e.state.set<&SharedValues::ProjectName_file>(e.out.file("missing"));
    e.state.set<&SharedValues::MQ_method_file>(fixture("mq_filtration_method.txt"));
    e.ui.set_checked(w, kPositiveCheck, true);
    e.press(w, kRun);
    // Only the info boxes are compared, and the middle of the message holds the system's reason,
    // which is left unchecked.
    const Effects boxes = e.ui.effects_starting("info ");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(
        boxes[0].starts_with("info Error.16|\"Filtration_method.xlsx\" could not be written: "))
        << boxes[0];
    EXPECT_TRUE(boxes[0].ends_with("\nPlease check the output folder.")) << boxes[0];
    // A failed write adds no history line, keeps the dialog open and does not create the folder.
    EXPECT_TRUE(e.ui.history().empty());
    EXPECT_TRUE(e.ui.is_open(w));
    EXPECT_FALSE(std::filesystem::exists(e.out.file("missing")));
}

// Each failing run shows its box after the import; the earlier workbook stays as it was and the
// dialog stays open.
TEST(FiltrationDialog, FailingRunsLeaveTheEarlierWorkbook) {
    const struct {
        const char* input;  // fixture, "" = none picked
        bool positive;
        const char* box;
    } cases[] = {
        {"", true,
         "info Error.15|Please insert the MQ_Filteration_method file, Go back to The "
         "documentation"},
        {"no_such_file.txt", true,
         "info Error.15|Please insert the MQ_Filteration_method file, Go back to The "
         "documentation"},
        {"mq_filtration_method.txt", false,
         "info Error.15|No ionization mode is ticked. Please tick \"Ionization mode : Positive\" "
         "or \"Ionization mode : Negative\" and press Run again."},
        {"mq_no_int_rel.txt", true,
         "info Error.15|The MQ_Filteration_method file has no \"PK$PEAK_int_rel\" column. Please "
         "insert the \"MQ_Filteration_method.txt\" file that \"Generate MultiQuant method\" "
         "writes."},
    };
    for (const auto& c : cases) {
        Env<> e;
        const std::string earlier = e.out.file("Filtration_method.xlsx");
        // The earlier output is a copy of a fixture, so its bytes are known and can be compared
        // after the run.
        std::filesystem::copy_file(fixture("mq_no_int_rel.txt"), earlier);
        const WindowId w = e.open(&TH_Generate_excel_for_filtration);
        e.ui.queue_file(*c.input ? fixture(c.input) : "");
        e.ui.press(w, kImport);
        e.ui.set_checked(w, kPositiveCheck, c.positive);
        // Clearing here leaves only what Run emits: the one box, with no progress or status lines.
        e.ui.clear_effects();
        e.press(w, kRun);
        EXPECT_EQ(e.ui.effects(), (Effects{c.box})) << c.box;
        EXPECT_TRUE(e.ui.is_open(w)) << c.box;
        EXPECT_EQ(read_file(earlier), read_file(fixture("mq_no_int_rel.txt"))) << c.box;
    }
}

}  // namespace
}  // namespace kelva::methods::filtration
