/*
 * Tests the filter dialog end to end through a fake Ui. Each test opens the dialog from TH_Filter,
 * fills the three limit entries and presses Run. It then checks the recorded Ui effects, the Final
 * Result and report files in the working directory, the shared main_excel table and whether the
 * dialog is still open. The expected file bytes are not stored in the test: they come from calling
 * the filtration core directly on the same method and limits. Effects are cleared after setup, so
 * each assertion sees only the press under test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filter_tables.hpp"
#include "filtration/actions.hpp"
#include "filtration/filter_report.hpp"
#include "filtration/parent_filter.hpp"
#include "support/dialog_layout.hpp"
#include "support/session_env.hpp"
#include "table/ops.hpp"
#include "table/workbook.hpp"

namespace kelva::filtration {
namespace {

using test::Env;
using test::read_file;
using test::TempDir;
using test::filter::method_table;
using test::filter::Row;
using Effects = std::vector<std::string>;

// The Run button is pressed by its full text, padding included, exactly as the Layout test lists
// the button.
const char* const kRun = "   Run   ";
// This is the only effect a run gives while an entry still holds its placeholder. Unlike Error.22,
// it carries no reason.
const char* const kError21 =
    "error Error.21|Please enter all the parameters , please Go back to the documentation";
// Every other failure starts with this text, and its reason follows right after the two newlines.
// Tests whose reason ends in a system message compare only this prefix plus the first words, using
// starts_with.
const std::string kError22 =
    "error Error.22|Something going wrong , please Go back to the "
    "documentation\n\n";

// Two metabolites that pass with the limits 1, 10, 5 and one without a parent.
const std::vector<Row> kRows{{"M", "P", 10, 4, 10},
                             {"N", "F", 10, 4, 10},
                             {"M", "D", 10.01, 4, 6},
                             {"O", "P", 3, 2, 9},
                             {"O", "D", 3, 2, 9}};

// Each successful run ends with these effects, after its three progress steps. Note that progress
// 80 comes after progress 100, and the tests assert this order as it is.
const Effects kSuccess{"progress 80",
                       "progress 100",
                       "info Result|Result  Saved",
                       "status The Filteration is processed",
                       "history >>> The Filteration is processed\n",
                       "label 2 830 402 ------>"};

// Appends tail to head and returns the joined list. For example, then({"progress 33", "progress
// 67", "progress 100"}, kSuccess) gives nine effects in that order.
Effects then(Effects head, const Effects& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Installs a copy of t as the shared main_excel and returns that very pointer. Tests later compare
// pointers with ==, so they check that the same object is still in use, not just equal contents.
TablePtr use_method(SharedState& state, const DataTable& t) {
    auto p = std::make_shared<const DataTable>(t);
    state.set<&SharedValues::main_excel>(p);
    return p;
}

// Fills the three entries of window w by their widget names. Values pass through untouched, so
// tests can hand in spaces and tabs and check how the dialog parses them.
void set_limits(test::FakeUi& ui, WindowId w, const std::string& rt, const std::string& width,
                const std::string& height) {
    ui.set_entry(w, kRtEntry.name, rt);
    ui.set_entry(w, kWidthEntry.name, width);
    ui.set_entry(w, kHeightEntry.name, height);
}

// The bytes the core writes for this method and these limits.
std::string core_bytes(const DataTable& method, const Limits& limits) {
    // The file is read back inside this call, while dir is still in scope.
    TempDir dir;
    return read_file(write_final_result(parent_filter(method, limits), dir.str()));
}

// Opening the dialog records a single effect naming the new window. The entry names and the button
// text checked in the layout below are the ones set_limits and press rely on.
TEST(FilterDialog, Layout) {
    Env<> e;
    const WindowId w = e.open(&TH_Filter);
    ASSERT_NE(w, kNoWindow);
    EXPECT_EQ(e.ui.effects(), (Effects{"dialog " + std::to_string(w)}));
    const DialogLayout dlg = e.ui.dialog(w);
    EXPECT_EQ(dlg.title, "KELVA");
    EXPECT_TRUE(dlg.icon);
    EXPECT_EQ(dlg.parent, kWorkbench);
    ASSERT_NO_FATAL_FAILURE(
        test::expect_items(dlg, {{WidgetKind::Label, 0, 0, "   Accepted RT ", ""},
                                 {WidgetKind::Entry, 0, 1, "Example: 0.1417", "accepted_rt"},
                                 {WidgetKind::Label, 1, 0, "   Accepted Width ", ""},
                                 {WidgetKind::Entry, 1, 1, "Example: 17.4966", "accepted_width"},
                                 {WidgetKind::Label, 2, 0, "   Accepted Height ", ""},
                                 {WidgetKind::Entry, 2, 1, "Example: 5", "accepted_height"},
                                 {WidgetKind::Button, 2, 2, "   Run   ", ""}}));
    // Each press opens one more dialog.
    EXPECT_NE(e.open(&TH_Filter), w);
}

// When the Ui cannot build the dialog, opening reports Error.22 with the missing icon file as the
// reason. No dialog effect is recorded.
TEST(FilterDialog, DialogThatCannotBeBuiltSaysWhy) {
    Env<test::NoDialogUi> e;
    e.open(&TH_Filter);
    EXPECT_EQ(e.ui.effects(),
              (std::vector<std::string>{"error Error.22|Something going wrong , please Go back to "
                                        "the documentation\n\nKELVAico.ico is missing"}));
}

// Each dialog runs with its own entries, as often as the user likes, and stays open; every run
// replaces the Final Result in the working directory.
TEST(FilterDialog, RunsWriteTheFinalResultAndKeepTheDialogOpen) {
    Env<> e;
    const DataTable method = method_table(kRows);
    const TablePtr in_use = use_method(e.state, method);
    const WindowId a = e.open(&TH_Filter);
    const WindowId b = e.open(&TH_Filter);
    // Window a gets padded values. A result equal to core_bytes for {1, 10, 5} shows that the
    // surrounding blanks are ignored.
    set_limits(e.ui, a, "1", " 10 ", "\t5 ");
    set_limits(e.ui, b, "0", "10", "5");
    const std::string final_result = e.work.file("Final Result");

    e.ui.clear_effects();
    e.press(a, kRun);
    EXPECT_EQ(e.ui.effects(), then({"progress 33", "progress 67", "progress 100"}, kSuccess));
    EXPECT_EQ(read_file(final_result), core_bytes(method, {1, 10, 5}));
    // With kRows the result has four rows: the P and D rows of M and of O. N has only an F row, so
    // it keeps nothing.
    EXPECT_EQ(read_workbook(final_result).rows(), 4u);

    // An RT limit of 0 keeps nothing; the run still ends as a success.
    e.ui.clear_effects();
    e.press(b, kRun);
    EXPECT_EQ(e.ui.effects(), then({"progress 33", "progress 67", "progress 100"}, kSuccess));
    // The empty result is checked by its column count, so the written workbook has no header row
    // either.
    EXPECT_EQ(read_workbook(final_result).cols(), 0u);

    e.ui.clear_effects();
    // Pressing a again after b's empty run brings back the full result, so each run rewrites the
    // file no matter what was there before.
    e.press(a, kRun);
    EXPECT_EQ(read_file(final_result), core_bytes(method, {1, 10, 5}));

    EXPECT_TRUE(e.ui.is_open(a));
    EXPECT_TRUE(e.ui.is_open(b));
    // The runs read main_excel but never replace it: the pointer is still the object use_method
    // installed.
    EXPECT_EQ(e.state.get<&SharedValues::main_excel>(), in_use);
}

// An entry still holding its placeholder text stops the run before anything is read.
TEST(FilterDialog, PlaceholderLeftInAnEntry) {
    const char* const filled[] = {"1", "10", "5"};
    const LimitEntry entries[] = {kRtEntry, kWidthEntry, kHeightEntry};
    // Each pass leaves exactly one entry unfilled. A fresh Env per pass keeps the effects and
    // files of the passes apart.
    for (std::size_t left = 0; left < 3; ++left) {
        Env<> e;  // no Filtration method imported either
        // This earlier Final Result must keep its content, which shows that the run wrote nothing.
        const std::string earlier = e.work.write("Final Result", "earlier");
        const WindowId w = e.open(&TH_Filter);
        for (std::size_t i = 0; i < 3; ++i) {
            if (i != left)
                e.ui.set_entry(w, entries[i].name, filled[i]);
        }
        e.ui.clear_effects();
        e.press(w, kRun);
        // Only Error.21 appears, even though no method is imported in this test. So the
        // placeholder check comes before the method is looked at, and before any progress.
        EXPECT_EQ(e.ui.effects(), (Effects{kError21})) << entries[left].label;
        EXPECT_EQ(read_file(earlier), "earlier");
        EXPECT_TRUE(e.ui.is_open(w));
    }
}

// Every other failure shows "Error.22" with its reason; the earlier Final Result, the shared
// state and the dialog stay as they were.
TEST(FilterDialog, FailingRuns) {
    const DataTable method = method_table(kRows);
    // before lists the effects expected ahead of the error box. Only the text-cell case expects
    // progress 33, so that failure is found after the first step, while the other cases fail
    // before any progress.
    const struct {
        const char* what;
        bool imported;
        DataTable method;
        const char* rt;
        const char* width;
        const char* height;
        Effects before;  // effects ahead of the box
        std::string reason;
    } cases[] = {
        {"no Filtration method imported",
         false,
         method,
         "1",
         "10",
         "5",
         {},
         "No Filtration method is imported. Please press \"Import Filtration method\" and run "
         "the three averaging steps first."},
        {"a method without Ratio",
         true,
         drop_columns(method, {"Ratio"}),
         "1",
         "10",
         "5",
         {},
         "The Filtration method has no column \"Ratio\". It is added by \" RUN Ratio\" after "
         "\"3. Import Height\"."},
        {"a limit that is no number",
         true,
         method,
         "1",
         "ten",
         "5",
         {},
         "The limit \"Accepted Width\" holds \"ten\", which is not a number. Please enter a "
         "number, such as 0.1417 or 1.5e-3."},
        {"an emptied entry",
         true,
         method,
         "1",
         "10",
         "",
         {},
         "The limit \"Accepted Height\" is empty. Please enter a number, such as 0.1417."},
        {"text in a compared column",
         true,
         [&] {
             // Row 2 (an M row) gets the text n/a and row 1 gets an empty Value. The expected
             // reason reports only the n/a cell, counting rows from 0.
             DataTable t = method;
             t.set_column("avr_width_sample",
                          Column::texts({Value(4.0), Value(), Value(std::string("n/a")), Value(2.0),
                                         Value(2.0)}));
             return t;
         }(),
         "1",
         "10",
         "5",
         {"progress 33"},
         "The column \"avr_width_sample\" holds \"n/a\" in row 2 of the Filtration method "
         "(counted from 0; metabolite \"M\"), which is not a number."},
    };
    for (const auto& c : cases) {
        Env<> e;
        const std::string earlier = e.work.write("Final Result", "earlier");
        // Without an import, main_excel stays null, and the final check then expects null.
        const TablePtr in_use = c.imported ? use_method(e.state, c.method) : nullptr;
        const WindowId w = e.open(&TH_Filter);
        set_limits(e.ui, w, c.rt, c.width, c.height);
        e.ui.clear_effects();
        e.press(w, kRun);
        // The expected effects are the case's before list followed by one Error.22 box with the
        // reason appended.
        EXPECT_EQ(e.ui.effects(), then(c.before, {kError22 + c.reason})) << c.what;
        EXPECT_EQ(read_file(earlier), "earlier") << c.what;
        EXPECT_TRUE(e.ui.is_open(w)) << c.what;
        EXPECT_EQ(e.state.get<&SharedValues::main_excel>(), in_use) << c.what;
    }
}

TEST(FilterDialog, FinalResultThatCannotBeWritten) {
    Env<> e;
    use_method(e.state, method_table(kRows));
    // The working directory is set to a path that does not exist, so the filter runs but writing
    // its result fails.
    e.s.workdir = e.work.file("missing");
    const WindowId w = e.open(&TH_Filter);
    set_limits(e.ui, w, "1", "10", "5");
    e.ui.clear_effects();
    e.press(w, kRun);
    const Effects effects = e.ui.effects();
    // The error comes right after progress 80, in the place where kSuccess would continue with
    // progress 100.
    ASSERT_EQ(effects.size(), 5u);
    EXPECT_EQ(Effects(effects.begin(), effects.begin() + 4),
              (Effects{"progress 33", "progress 67", "progress 100", "progress 80"}));
    EXPECT_TRUE(effects[4].starts_with(kError22 + "The Final Result could not be written: "))
        << effects[4];
    EXPECT_NE(effects[4].find(e.work.file("missing")), std::string::npos) << effects[4];
    // The failed write must not create the missing directory.
    EXPECT_FALSE(std::filesystem::exists(e.work.file("missing")));
    EXPECT_TRUE(e.ui.is_open(w));
}

// Each run writes its report beside the Final Result, after it and without further effects; a
// run that fails leaves the earlier report as it was.
TEST(FilterDialog, RunsWriteTheReportBesideTheFinalResult) {
    Env<> e;
    const DataTable method = method_table(kRows);
    use_method(e.state, method);
    const WindowId w = e.open(&TH_Filter);
    const std::string report = e.work.file("Final Result report.html");
    // Gives the report bytes the core produces for the given limits. Comparing the file with this
    // for two different limit sets shows that each run writes a report for its own limits.
    const auto expected = [&method](const Limits& limits) {
        return report_html(filter_with_report(method, limits), limits);
    };

    set_limits(e.ui, w, "1", " 10 ", "\t5 ");
    e.ui.clear_effects();
    e.press(w, kRun);
    // The effects equal the Final Result success list, so writing the report adds none of its own.
    EXPECT_EQ(e.ui.effects(), then({"progress 33", "progress 67", "progress 100"}, kSuccess));
    EXPECT_EQ(read_file(report), expected({1, 10, 5}));

    set_limits(e.ui, w, "0.05", "10", "5");
    e.press(w, kRun);
    EXPECT_EQ(read_file(report), expected({0.05, 10, 5}));
    EXPECT_NE(expected({0.05, 10, 5}), expected({1, 10, 5}));

    // This run fails on the non-number width. It gives exactly one error, and the report keeps the
    // bytes of the 0.05 run.
    set_limits(e.ui, w, "1", "ten", "5");
    e.ui.clear_effects();
    e.press(w, kRun);
    ASSERT_EQ(e.ui.effects_starting("error ").size(), 1u);
    EXPECT_EQ(read_file(report), expected({0.05, 10, 5}));
}

// A report that cannot be written fails the run like a Final Result that cannot be written; the
// Final Result written just before stays.
TEST(FilterDialog, ReportThatCannotBeWritten) {
    Env<> e;
    const DataTable method = method_table(kRows);
    use_method(e.state, method);
    // A folder in the report's place.
    e.work.write("Final Result report.html/inside", "x");
    const WindowId w = e.open(&TH_Filter);
    set_limits(e.ui, w, "1", "10", "5");
    e.ui.clear_effects();
    e.press(w, kRun);
    const Effects effects = e.ui.effects();
    // The run fails at the same point as an unwritable Final Result: after progress 80.
    ASSERT_EQ(effects.size(), 5u);
    EXPECT_EQ(Effects(effects.begin(), effects.begin() + 4),
              (Effects{"progress 33", "progress 67", "progress 100", "progress 80"}));
    EXPECT_TRUE(effects[4].starts_with(kError22 + "The filter report could not be written: "))
        << effects[4];
    EXPECT_NE(effects[4].find(e.work.file("Final Result report.html")), std::string::npos)
        << effects[4];
    // The Final Result was written before the report failed, and it stays in place.
    EXPECT_EQ(read_file(e.work.file("Final Result")), core_bytes(method, {1, 10, 5}));
    EXPECT_TRUE(std::filesystem::is_directory(e.work.file("Final Result report.html")));
    EXPECT_TRUE(e.ui.is_open(w));
}

// A Ui on which the Filtration method in use is replaced while the run is under way.
class ReplacingUi : public test::FakeUi {
  public:
    // Both fields are filled in by the test after Env is built. While either one is null, progress
    // updates only record their effect.
    SharedState* state = nullptr;
    TablePtr replacement;

    // On the first progress update of a run, this puts replacement into main_excel. std::exchange
    // empties replacement at the same time, so the swap happens only once.
    void set_progress(int value) override {
        FakeUi::set_progress(value);
        if (state && replacement)
            state->set<&SharedValues::main_excel>(std::exchange(replacement, nullptr));
    }
};

// The replacement lacks Ratio, and a method without Ratio fails in FailingRuns. Yet this run
// succeeds with the bytes of the original method, while the last check shows that the swap did
// take place.
TEST(FilterDialog, RunKeepsTheMethodItTookAtItsStart) {
    Env<ReplacingUi> e;
    const DataTable method = method_table(kRows);
    use_method(e.state, method);
    e.ui.state = &e.state;
    e.ui.replacement = std::make_shared<const DataTable>(drop_columns(method, {"Ratio"}));
    const WindowId w = e.open(&TH_Filter);
    set_limits(e.ui, w, "1", "10", "5");
    e.press(w, kRun);
    EXPECT_EQ(e.ui.effects_starting("info "), (Effects{"info Result|Result  Saved"}));
    EXPECT_EQ(read_file(e.work.file("Final Result")), core_bytes(method, {1, 10, 5}));
    EXPECT_FALSE(e.state.get<&SharedValues::main_excel>()->has("Ratio"));
}

}  // namespace
}  // namespace kelva::filtration
