/*
 * Drives the MasterView dialog opened by TH_P_V_Method_File through the test Env. A library must
 * be in MAIN_DB before the dialog opens. Import stores the picked Adducts path in filename_rule
 * and the entry holds the width text; Run reads both, builds the target list, writes
 * MasterView.csv and closes the window. The failure tests set filename_rule and the entry
 * directly. They check that exactly one info box appears, the dialog stays open, an earlier
 * MasterView.csv keeps its bytes and MAIN_DB still holds the same table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "methods/actions.hpp"
#include "methods/masterview_method.hpp"
#include "methods_env.hpp"
#include "table/csv.hpp"

namespace kelva::methods::masterview {
namespace {

using test::read_file;
using test::methods::Effects;
using test::methods::Env;
using test::methods::fixture;
using test::methods::NoDialogUi;

// Captions keep their padding spaces, matching how the Layout test lists them.
const char* const kImport = "   Import The Adducts File   ";
const char* const kRun = "   Run   ";

template <class UiT>
void use_library(Env<UiT>& e, const std::string& file = "library_two_entries.csv") {
    // Because e has a dependent type here, the member template call needs the template keyword.
    // The table is shared as a pointer to const, which the failing-run test later compares by
    // identity.
    e.state.template set<&SharedValues::MAIN_DB>(
        std::make_shared<const DataTable>(read_csv(fixture(file))));
}

// A library in use and the dialog open, its entry pre-filled with the placeholder.
WindowId open_dialog(Env<>& e) {
    use_library(e);
    const WindowId w = e.open(&TH_P_V_Method_File);
    // The entry is given the placeholder text, which Run treats the same as an empty width.
    e.ui.set_entry(w, kWidthEntry, "Example: 0.01");
    return w;
}

TEST(MasterViewDialog, NoLibraryInUse) {
    Env<> e;
    // Without a library, open returns kNoWindow and shows only the box, not even the progress
    // reset.
    EXPECT_EQ(e.open(&TH_P_V_Method_File), kNoWindow);
    EXPECT_EQ(e.ui.effects(),
              (Effects{"info Erorr.7|No database is available!! please choose a built-in database "
                       "or import yours.. See the documentation file.!!"}));
}

TEST(MasterViewDialog, Layout) {
    Env<> e;
    use_library(e);
    const WindowId w = e.open(&TH_P_V_Method_File);
    ASSERT_NE(w, kNoWindow);
    EXPECT_EQ(e.ui.effects(), (Effects{"progress 0", "dialog " + std::to_string(w)}));
    const DialogLayout dlg = e.ui.dialog(w);
    EXPECT_EQ(dlg.title, "KELVA");
    EXPECT_TRUE(dlg.icon);
    EXPECT_EQ(dlg.parent, kWorkbench);
    ASSERT_NO_FATAL_FAILURE(
        test::expect_items(dlg, {{WidgetKind::Label, 0, 0, " Width (Da) ", ""},
                                 {WidgetKind::Entry, 0, 1, "Example: 0.01", "width"},
                                 {WidgetKind::Button, 1, 0, "   Import The Adducts File   ", ""},
                                 {WidgetKind::Button, 1, 2, "   Run   ", ""}}));
}

TEST(MasterViewDialog, DialogThatCannotBeBuilt) {
    Env<NoDialogUi> e;
    use_library(e);
    e.open(&TH_P_V_Method_File);
    // A dialog that cannot be built reports Error.9, after the progress reset.
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0",
                       "info Error.9|Something going wrong!!, please go back to the "
                       "documentation."}));
}

TEST(MasterViewDialog, CancelledPickerThenRunAsksForTheFile) {
    Env<> e;
    const WindowId w = open_dialog(e);
    e.ui.set_entry(w, kWidthEntry, "0.01");
    e.ui.clear_effects();
    e.ui.press(w, kImport);  // on the click; nothing queued: the picker is cancelled
    EXPECT_EQ(e.tasks.running(), 0);
    // A cancelled picker stores an empty string, not an empty optional, and the import still
    // reports progress 100 and its status line.
    EXPECT_EQ(e.state.get<&SharedValues::filename_rule>(), std::optional<std::string>(""));
    // Run then fails on the empty path with Error.13, even though the width is valid, and keeps
    // the dialog open.
    e.press(w, kRun);
    EXPECT_EQ(e.ui.effects(), (Effects{"pick_file", "progress 100", "status Adducts File is Loaded",
                                       "info Error.13|Please Enter the Adducts file."}));
    EXPECT_TRUE(e.ui.is_open(w));
}

TEST(MasterViewDialog, FullRunWithFourAdducts) {
    Env<> e;
    const WindowId w = open_dialog(e);
    e.ui.queue_file(fixture("adducts_four.csv"));
    e.ui.press(w, kImport);
    e.ui.set_entry(w, kWidthEntry, "0.010");
    e.press(w, kRun);
    // 0 comes from opening, 100 from the import and 0 when Run starts. Then each of the four
    // adducts reports its share of 100 followed by 95, and a final 100 ends the run.
    EXPECT_EQ(e.ui.progress_values(),
              (std::vector<int>{0, 100, 0, 25, 95, 50, 95, 75, 95, 100, 95, 100}));
    EXPECT_EQ(e.ui.effects(), (Effects{"progress 0",
                                       "dialog " + std::to_string(w),
                                       "pick_file",
                                       "progress 100",
                                       "status Adducts File is Loaded",
                                       "status loading",
                                       "progress 0",
                                       "progress 25",
                                       "progress 95",
                                       "progress 50",
                                       "progress 95",
                                       "progress 75",
                                       "progress 95",
                                       "progress 100",
                                       "progress 95",
                                       "progress 100",
                                       "status Method Generated",
                                       "history >>> MasterView Method is Generated\n",
                                       "label 2 260 150 ----->",
                                       "info MasterView|MasterView Method is Saved",
                                       "close " + std::to_string(w)}));
    EXPECT_FALSE(e.ui.is_open(w));
    const DataTable t = read_csv(e.out.file("MasterView.csv"));
    // Four adducts times two library entries give eight rows. The width text 0.010 is stored as
    // 0.01, and the last adduct, [M-H]-, is cut to [M-H.
    EXPECT_EQ(t.rows(), 8u);
    EXPECT_EQ(t.cell(7, "Adduct"), Value(std::string("[M-H")));
    EXPECT_EQ(t.cell(7, "Width (Da)"), Value(0.01));
}

// Each failing run shows its box and nothing else: the earlier file stays as it was and the
// dialog stays open with the library in use unchanged.
TEST(MasterViewDialog, FailingRunsLeaveTheEarlierFile) {
    const struct {
        const char* adducts;  // fixture, "" = none picked
        const char* width;
        const char* library;
        const char* box;
    } cases[] = {
        {"", "Example: 0.01", "library_two_entries.csv",
         "info Error.13|Please Enter the Adducts file."},
        {"adducts_four.csv", "Example: 0.01", "library_two_entries.csv",
         "info Erorr.8|You did not enter the width (Da)"},
        {"adducts_four.csv", "", "library_two_entries.csv",
         "info Erorr.8|You did not enter the width (Da)"},
        {"adducts_four.csv", "0.01 Da", "library_two_entries.csv",
         "info Erorr.8|The width (Da) \"0.01 Da\" is not a number. Please enter the width in Da "
         "as a number, such as 0.01"},
        {"adducts_no_name.csv", "0.01", "library_two_entries.csv",
         "info Error.13|The Adducts file has no \"name\" column. Please import a CSV file whose "
         "\"name\" column holds one adduct per row, such as [M+H]+."},
        {"adducts_four.csv", "0.01", "library_uneven.csv",
         "info Erorr.7|The database in use has 2 filled \"ACCESSION\" cells but 1 filled "
         "\"CH$FORMULA\" cells, so accessions and formulas cannot be paired. Please fill both "
         "columns on the same rows, or choose another database."},
    };
    for (const auto& c : cases) {
        Env<> e;
        const std::string earlier = e.out.file("MasterView.csv");
        // This earlier output has known bytes, and each case checks that it is unchanged
        // afterwards.
        std::filesystem::copy_file(fixture("adducts_four.csv"), earlier);
        // library_uneven.csv still lets the dialog open; its pairing problem is only reported when
        // Run is pressed.
        use_library(e, c.library);
        // Kept so that after the run the test can check MAIN_DB still points to the very same
        // table.
        const TablePtr library = e.state.get<&SharedValues::MAIN_DB>();
        const WindowId w = e.open(&TH_P_V_Method_File);
        // The Adducts path goes straight into filename_rule, skipping the picker, and an empty
        // string stands for no file.
        e.state.set<&SharedValues::filename_rule>(
            std::string(*c.adducts ? fixture(c.adducts) : ""));
        e.ui.set_entry(w, kWidthEntry, c.width);
        // Clearing here leaves only what Run emits, which must be the single box.
        e.ui.clear_effects();
        e.press(w, kRun);
        EXPECT_EQ(e.ui.effects(), (Effects{c.box})) << c.box;
        EXPECT_TRUE(e.ui.is_open(w)) << c.box;
        EXPECT_EQ(read_file(earlier), read_file(fixture("adducts_four.csv"))) << c.box;
        EXPECT_EQ(e.state.get<&SharedValues::MAIN_DB>(), library) << c.box;
    }
}

TEST(MasterViewDialog, OutputFolderThatCannotBeWritten) {
    Env<> e;
    const WindowId w = open_dialog(e);
    // A missing output folder makes the write fail with Error.9: no history line is added, the
    // window stays open and the folder is not created.
    e.state.set<&SharedValues::ProjectName_file>(e.out.file("missing"));
    e.state.set<&SharedValues::filename_rule>(fixture("adducts_four.csv"));
    e.ui.set_entry(w, kWidthEntry, "0.01");
    e.press(w, kRun);
    const Effects boxes = e.ui.effects_starting("info ");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].starts_with("info Error.9|\"MasterView.csv\" could not be written: "))
        << boxes[0];
    EXPECT_TRUE(boxes[0].ends_with("\nPlease check the output folder.")) << boxes[0];
    EXPECT_TRUE(e.ui.history().empty());
    EXPECT_TRUE(e.ui.is_open(w));
    EXPECT_FALSE(std::filesystem::exists(e.out.file("missing")));
}

TEST(MasterViewDialog, FileTestComesBeforeTheWidthTest) {
    Env<> e;
    const WindowId w = open_dialog(e);
    e.ui.clear_effects();
    e.press(w, kRun);  // no file picked at all, placeholder still in the entry
    EXPECT_EQ(e.ui.effects(), (Effects{"info Error.13|Please Enter the Adducts file."}));
}

}  // namespace
}  // namespace kelva::methods::masterview
