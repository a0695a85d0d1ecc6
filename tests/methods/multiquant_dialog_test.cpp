/*
 * Tests of the MultiQuant step as the user drives it through the fake Ui. TH_M_Q_Method_FILE opens
 * the dialog, the picker button stores a path in shared state, and Run reads the four entries,
 * builds the method, replaces the library in use and writes the two method files. The helpers are
 * meant to be called in the order open_step, pick, fill, run, and each one waits for the task
 * queue to go idle, so the effects the fake Ui records can be compared as whole lists. Each test
 * then checks those effects, the shared values and the files in the output folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "methods/actions.hpp"
#include "methods/multiquant_dialog.hpp"
#include "methods/multiquant_method.hpp"
#include "multiquant_env.hpp"
#include "table/csv.hpp"

namespace kelva::methods::multiquant {
namespace {

using test::FakeUi;
using test::read_file;
using test::mq::csv;
using test::mq::Env;
using test::mq::fixture;
using Effects = std::vector<std::string>;

// Texts written into the output folder before a refused run, so the test can see that neither file
// was touched.
const char* kSavedCompanion = "earlier companion file";
const char* kSavedMethod = "earlier method file";

// Runs the step, waits until queued work has built the dialog, and returns the newest dialog id;
// when no dialog opened this is kNoWindow.
template <class UiT>
WindowId open_step(Env<UiT>& e) {
    TH_M_Q_Method_FILE(e.s);
    e.tasks.wait_idle();
    return e.ui.last_dialog();
}

template <class UiT>
void fill(Env<UiT>& e, WindowId w, const std::vector<std::string>& texts) {
    // Texts are matched by position to these widget names; a shorter list leaves the later entries
    // showing their placeholders.
    const char* names[] = {"shift", "Minimum_m_z", "Maximum_m_z", "m_z_window"};
    for (std::size_t i = 0; i < texts.size(); ++i)
        e.ui.set_entry(w, names[i], texts[i]);
}

template <class UiT>
void run(Env<UiT>& e, WindowId w) {
    // The padding spaces are part of the button label, and the press only finds the button if the
    // label matches exactly.
    e.ui.press(w, "   Run   ");
    e.tasks.wait_idle();
}

// A dialog with the fixture library in use, the fixture result picked and the entries filled.
template <class UiT>
WindowId ready(Env<UiT>& e) {
    // Effects are cleared at the end so that the caller sees only what Run produces.
    e.use_library(read_csv(fixture("library.csv")));
    const WindowId w = open_step(e);
    // The fake picker hands back the queued path on the next press, so the path has to be queued
    // before the button is pressed.
    e.ui.queue_file(fixture("masterview_result.csv"));
    e.ui.press(w, "   Open The MasterView Result   ");
    fill(e, w, {"20", "50", "1100", "50"});
    e.ui.clear_effects();
    return w;
}

// Makes open_dialog throw, so the step's handling of a dialog that cannot be built can be checked.
class NoDialogUi : public FakeUi {
  public:
    WindowId open_dialog(const DialogLayout&) override {
        throw std::runtime_error("KELVAico.ico is missing");
    }
};

// Another action chooses a library while the run is under way (when it reports 30).
class LibraryChangingUi : public FakeUi {
  public:
    // Called after the base class records the value, and only for 30, which is the first progress
    // value a run reports.
    std::function<void()> at_30;
    void set_progress(int value) override {
        FakeUi::set_progress(value);
        if (value == 30 && at_30)
            at_30();
    }
};

// With no library in use the step shows only the Erorr.7 box: no progress value and no dialog.
TEST(MultiQuantDialog, NoLibraryInUseOpensNoDialog) {
    Env<> e;
    EXPECT_EQ(open_step(e), kNoWindow);
    EXPECT_EQ(e.ui.effects(),
              (Effects{"info Erorr.7|No database is available!! please choose a built-in database "
                       "or import yours.. See the documentation file.!!"}));
}

// Note that the label " End m/z " sits beside the entry named Minimum_m_z and " Start m/z " beside
// Maximum_m_z; the row and column numbers below are the grid places.
TEST(MultiQuantDialog, LayoutAndEntries) {
    Env<> e;
    e.use_library(csv("ACCESSION\nX1\n"));
    const WindowId w = open_step(e);
    ASSERT_NE(w, kNoWindow);
    // Opening resets the progress bar to 0 before the dialog is shown.
    EXPECT_EQ(e.ui.effects(), (Effects{"progress 0", "dialog " + std::to_string(w)}));
    const DialogLayout dlg = e.ui.dialog(w);
    EXPECT_EQ(dlg.title, "KELVA");
    EXPECT_TRUE(dlg.icon);
    EXPECT_EQ(dlg.parent, kWorkbench);
    ASSERT_NO_FATAL_FAILURE(
        test::expect_items(dlg, {{WidgetKind::Label, 0, 0, " m/z Shift ", ""},
                                 {WidgetKind::Entry, 0, 1, "Example: 20", "shift"},
                                 {WidgetKind::Label, 1, 0, " End m/z  ", ""},
                                 {WidgetKind::Entry, 1, 1, "Example: 50", "Minimum_m_z"},
                                 {WidgetKind::Label, 2, 0, " Start m/z  ", ""},
                                 {WidgetKind::Entry, 2, 1, "Example: 1100", "Maximum_m_z"},
                                 {WidgetKind::Label, 3, 0, " SWATH Window ", ""},
                                 {WidgetKind::Entry, 3, 1, "Example: 50", "m_z_window"},
                                 {WidgetKind::Button, 5, 0, "   Open The MasterView Result   ", ""},
                                 {WidgetKind::Button, 5, 2, "   Run   ", ""}}));
    // Shared state keeps a reference to each entry, given by window and widget name; Run reads the
    // entries through these references.
    const std::optional<EntryRef> refs[] = {
        e.state.get<&SharedValues::shift>(), e.state.get<&SharedValues::Minimum_m_z>(),
        e.state.get<&SharedValues::Maximum_m_z>(), e.state.get<&SharedValues::m_z_window>()};
    const char* names[] = {"shift", "Minimum_m_z", "Maximum_m_z", "m_z_window"};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(refs[i].has_value()) << names[i];
        EXPECT_EQ(refs[i]->window, w);
        EXPECT_EQ(refs[i]->name, names[i]);
    }
}

// When the dialog cannot be built, the step shows the generic error box after progress 0, and no
// entry reference is stored.
TEST(MultiQuantDialog, DialogThatCannotBeBuilt) {
    Env<NoDialogUi> e;
    e.use_library(csv("ACCESSION\nX1\n"));
    TH_M_Q_Method_FILE(e.s);
    e.tasks.wait_idle();
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0", "info Error|Error, See The documentation File"}));
    EXPECT_FALSE(e.state.get<&SharedValues::shift>().has_value());
}

// Picking a file only stores the path: nothing is read and no task is queued. A cancelled pick
// overwrites the earlier path with "".
TEST(MultiQuantDialog, OpenStoresThePickedPathOnly) {
    Env<> e;
    e.use_library(csv("ACCESSION\nX1\n"));
    const WindowId w = open_step(e);
    e.ui.clear_effects();
    e.ui.queue_file("/nowhere/result.csv");
    e.ui.press(w, "   Open The MasterView Result   ");
    EXPECT_EQ(e.tasks.running(), 0);  // on the click
    EXPECT_EQ(e.ui.effects(),
              (Effects{"pick_file", "progress 100", "history >>> MasterView is Imported\n",
                       "status Method Imported"}));
    EXPECT_EQ(e.state.get<&SharedValues::filename_PV_result>(), "/nowhere/result.csv");
    e.ui.press(w, "   Open The MasterView Result   ");  // cancelled
    EXPECT_EQ(e.state.get<&SharedValues::filename_PV_result>(), "");
}

// The progress values trace the build for the fixture. 30 marks the start; then 0, 33, 67, 100
// count the 3 names; then 0, 25, 50, 75, 100 count the 4 parents, twice; then 70 marks the end of
// the build, and 100 follows once the files are written. 1/3 shows as 33 and 2/3 as 67.
TEST(MultiQuantDialog, SuccessfulRun) {
    Env<> e;
    const WindowId w = ready(e);
    const TablePtr before = e.state.get<&SharedValues::MAIN_DB>();
    run(e, w);
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 30",
                       "progress 0",
                       "progress 33",
                       "progress 67",
                       "progress 100",
                       "progress 0",
                       "progress 25",
                       "progress 50",
                       "progress 75",
                       "progress 100",
                       "progress 0",
                       "progress 25",
                       "progress 50",
                       "progress 75",
                       "progress 100",
                       "progress 70",
                       "progress 100",
                       "info Result|Result  Saved",
                       "label 2 260 250 ----->",
                       "history >>> MultiQuant Method is Saved\n",
                       "history >>> 2 rows of the MasterView result without \"Extraction Mass "
                       "(Da)\" or \"Found At RT (min)\" were skipped\n",
                       "status Method Generated",
                       "close " + std::to_string(w),
                       "label 2 250 250 ----->"}));
    EXPECT_FALSE(e.ui.is_open(w));

    // The library in use lost its row without m/z, in one replacement.
    const TablePtr after = e.state.get<&SharedValues::MAIN_DB>();
    // The library is replaced by a new table rather than changed in place: the old pointer still
    // holds all 10 rows.
    ASSERT_NE(after, before);
    EXPECT_EQ(after->rows(), 9u);
    EXPECT_EQ(before->rows(), 10u);

    const TablePtr method = e.state.get<&SharedValues::MQ_method_table>();
    ASSERT_TRUE(method);
    // Four parents, each with one survey row and one window row (8), plus 8 fragment rows, make 16
    // rows.
    EXPECT_EQ(method->rows(), 16u);
    // The companion file is the whole method table, tab-separated. MultiQuant.txt starts with the
    // same first column but leaves out the PK$PEAK_int_rel column.
    EXPECT_EQ(read_file(e.out.file("MQ_Filteration_method.txt")), format_csv(*method, '\t'));
    const std::string mq = read_file(e.out.file("MultiQuant.txt"));
    EXPECT_EQ(mq.substr(0, mq.find('\t')), "Accuracy For QCs Used");
    EXPECT_EQ(mq.find("PK$PEAK_int_rel"), std::string::npos);
    EXPECT_NE(mq.find("\tMSBNK-Eawag_Additional_Specs-EA000011+H_A\t"), std::string::npos);
}

// Two names give 0, 50, 100, and three parents give 0, 33, 67, 100 twice. The leading 0 and 100
// come from opening the dialog and from the import. No row is skipped, so no skipped-rows line
// appears in the history.
TEST(MultiQuantDialog, ProgressOfTheWholeStepForTwoNamesAndThreeParents) {
    Env<> e;
    e.use_library(
        csv("ACCESSION,CH$FORMULA,PK$PEAK_m/z,PK$PEAK_int_rel\n"
            "X1,C6H12O6,85.0284,45.3\n"
            "X2,C6H12O6,85.0284,45.3\n"));
    const std::string result = e.work.write("result.csv",
                                            "Name,Formula,Adduct,Extraction Mass (Da),Found At RT "
                                            "(min)\nX1,C6H12O6,H,181.07,5\nX1,C6H12O6,Na,203.05,"
                                            "5\nX2,C6H12O6,H,181.07,6\n");
    const WindowId w = open_step(e);
    e.ui.queue_file(result);
    e.ui.press(w, "   Open The MasterView Result   ");
    fill(e, w, {"20", "50", "1100", "50"});
    run(e, w);
    EXPECT_EQ(e.ui.progress_values(),
              (std::vector<int>{0, 100, 30, 0, 50, 100, 0, 33, 67, 100, 0, 33, 67, 100, 70, 100}));
    EXPECT_EQ(e.ui.history(),
              (Effects{">>> MasterView is Imported\n", ">>> MultiQuant Method is Saved\n"}));
    // No row lacked an m/z: the library in use is left as it was.
}

// Each case must end with its box alone, keep the dialog open, leave both earlier files and the
// library pointer as they were, and store no method table.
TEST(MultiQuantDialog, RefusedRunsWriteNothingAndKeepTheDialogOpen) {
    struct Case {
        std::string what;
        std::vector<std::string> entries;
        // A path returned here is stored straight into shared state; nullopt leaves the stored
        // path unset.
        std::function<std::optional<std::string>(Env<>&)> result;  // nullopt: never picked
        Effects effects;
    };
    auto fixture_result = [](Env<>&) { return fixture("masterview_result.csv"); };
    // The cases run in the order the checks are made: placeholders, then numbers, then the picked
    // file, then the range, and then the name match. In the range case, 1000 − 50 = 950 is not a
    // whole number of windows of 100. Only the name mismatch is found after the build has begun,
    // which is why its list shows progress 30.
    const Case cases[] = {
        {"placeholder left",
         {"Example: 20", "50", "1100", "50"},
         fixture_result,
         {"info Error.11|Please, enter all the Parameters."}},
        {"entry that is not a number",
         {"20", "50", "1100", "fifty"},
         fixture_result,
         {"info Error.11|The entry \"SWATH Window\" holds \"fifty\", which is not a number.\n"
          "Please, enter a number in each of the four entries."}},
        {"never picked",
         {"20", "50", "1100", "50"},
         [](Env<>&) { return std::nullopt; },
         {"info Error.12|Please import the MasterView result file.."}},
        {"picker cancelled",
         {"20", "50", "1100", "50"},
         [](Env<>&) { return std::string(); },
         {"info Error.12|Please import the MasterView result file.."}},
        {"file missing",
         {"20", "50", "1100", "50"},
         [](Env<>& e) { return e.work.file("gone.csv"); },
         {"info Error.12|Please import the MasterView result file.."}},
        {"range without whole windows",
         {"20", "50", "1000", "100"},
         fixture_result,
         {"error Error|Please, insert a mz range with suitable window to search with it"}},
        {"no name shared with the library",
         {"20", "50", "1100", "50"},
         [](Env<>& e) {
             // No accession of the fixture library is Q1, so no name is shared.
             return e.work.write("other.csv",
                                 "Name,Formula,Adduct,Extraction Mass (Da),Found At RT (min)\n"
                                 "Q1,C1,H,100.5,2\n");
         },
         {"progress 30",
          "info Error.12|No \"Name\" of the MasterView result is an \"ACCESSION\" of the library "
          "in use.\nPlease import the MasterView result of the MasterView method made from this "
          "library, or select that library."}},
    };
    // Each case gets a fresh session, so state left by one case cannot reach the next.
    for (const Case& c : cases) {
        Env<> e;
        const TablePtr library = e.use_library(read_csv(fixture("library.csv")));
        e.out.write("MultiQuant.txt", kSavedMethod);
        e.out.write("MQ_Filteration_method.txt", kSavedCompanion);
        const WindowId w = open_step(e);
        // Setting the path directly skips the picker, so no pick effects show up in the compared
        // list.
        if (auto path = c.result(e))
            e.state.set<&SharedValues::filename_PV_result>(*path);
        fill(e, w, c.entries);
        e.ui.clear_effects();
        run(e, w);
        EXPECT_EQ(e.ui.effects(), c.effects) << c.what;
        EXPECT_TRUE(e.ui.is_open(w)) << c.what;
        EXPECT_EQ(read_file(e.out.file("MultiQuant.txt")), kSavedMethod) << c.what;
        EXPECT_EQ(read_file(e.out.file("MQ_Filteration_method.txt")), kSavedCompanion) << c.what;
        EXPECT_EQ(e.state.get<&SharedValues::MAIN_DB>(), library) << c.what;
        EXPECT_FALSE(e.state.get<&SharedValues::MQ_method_table>()) << c.what;
    }
}

// Opening a second dialog moves the shared entry references to it. Running the first dialog must
// still read the first dialog's own entries; the second dialog's placeholders would otherwise
// refuse the run.
TEST(MultiQuantDialog, EachDialogRunsWithItsOwnEntries) {
    Env<> e;
    const WindowId first = ready(e);
    const WindowId second = open_step(e);
    ASSERT_NE(first, second);
    EXPECT_EQ(e.state.get<&SharedValues::shift>()->window, second);  // the dialog opened last
    run(e, first);  // the second dialog still shows its placeholders
    EXPECT_FALSE(e.ui.is_open(first));
    EXPECT_TRUE(e.ui.is_open(second));
    EXPECT_TRUE(std::filesystem::exists(e.out.file("MultiQuant.txt")));
}

// A library chosen while the run is under way must not be overwritten by the run's trimmed copy of
// the old library.
TEST(MultiQuantDialog, LibraryChosenDuringTheRunIsKept) {
    Env<LibraryChangingUi> e;
    const WindowId w = ready(e);
    // A single-column table, so that it is easy to tell apart from the fixture library.
    const auto chosen = std::make_shared<const DataTable>(csv("ACCESSION\nNEW\n"));
    e.ui.at_30 = [&] { e.state.set<&SharedValues::MAIN_DB>(chosen); };
    run(e, w);
    EXPECT_EQ(e.state.get<&SharedValues::MAIN_DB>(), chosen);
    EXPECT_FALSE(e.ui.is_open(w));  // the run itself went through
}

}  // namespace
}  // namespace kelva::methods::multiquant
