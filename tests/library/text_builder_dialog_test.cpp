/*
 * Tests the text-record library builder dialog that TH_RUN_database_converter_txt opens. Opening
 * it records the window and entry of its name field in shared Name_. "Open text File(s) " replaces
 * shared dir_path with the picked paths, and the XML builder's picker fills the same list. "   Run
 * " builds a table with fileFormat from the dir_path records and writes it as "<name>.xlsx" in the
 * folder held in ProjectName_file, then closes only its own dialog. Run's work is awaited with
 * tasks.wait_idle before effects are checked. A failure shows "Error 5", keeps the dialog open and
 * writes nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "library/actions.hpp"
#include "library/text_builder.hpp"
#include "library_text_env.hpp"
#include "shell/actions.hpp"
#include "table/workbook.hpp"

namespace kelva::library::text {
namespace {

using test::libtext::alanine_record;
using test::libtext::Env;
using test::libtext::expect_items;
using test::libtext::NoDialogUi;
using test::libtext::open_with;
using test::libtext::value_texts;
using Effects = std::vector<std::string>;

// The exact error shown when the dialog cannot be built.
const std::string kDialogError =
    "error Error 5|Something going wrong!!.\n OR you did not enter a valid information, please "
    "See the documentation";

// Opens the builder dialog through its workbench wrapper and returns its id.
WindowId open_builder(Env<>& e) {
    // Runs the workbench action and returns the id of the builder dialog it opens.
    return open_with(e, &TH_RUN_database_converter_txt);
}

TEST(TextBuilderDialog, LayoutAndNameEntry) {
    Env<> e;
    WindowId w = open_builder(e);
    ASSERT_NE(w, kNoWindow);
    // Opening resets progress to 0 before the dialog is shown.
    EXPECT_EQ(e.ui.effects(), (Effects{"progress 0", "dialog " + std::to_string(w)}));
    DialogLayout dlg = e.ui.dialog(w);
    EXPECT_EQ(dlg.title, "KELVA");
    EXPECT_TRUE(dlg.icon);
    EXPECT_EQ(dlg.parent, kWorkbench);
    ASSERT_NO_FATAL_FAILURE(
        expect_items(dlg, {
                              {WidgetKind::Label, 1, 0, " Save Database by ", "", 0},
                              {WidgetKind::Entry, 1, 1, "", "Name_", 0},
                              {WidgetKind::Button, 2, 0, "Open text File(s) ", "", 20},
                              {WidgetKind::Button, 2, 1, "   Run   ", "", 20},
                          }));
    // Name_ ties the name to this window's "Name_" entry, so Run reads the name typed in its own
    // dialog.
    auto ref = e.state.get<&SharedValues::Name_>();
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ref->window, w);
    EXPECT_EQ(ref->name, "Name_");
}

TEST(TextBuilderDialog, OpenStoresPickedFilesOrAnEmptyList) {
    Env<> e;
    WindowId w = open_builder(e);
    e.ui.clear_effects();
    // The paths are stored in the order picked, not sorted.
    e.ui.queue_files({"/x/b.txt", "/x/a.txt"});
    e.ui.press(w, "Open text File(s) ");  // runs on the click, nothing left in the background
    EXPECT_EQ(e.tasks.running(), 0);
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0", "pick_files", "progress 100", "status File(s)  loaded"}));
    EXPECT_EQ(e.state.get<&SharedValues::dir_path>(),
              (std::vector<std::string>{"/x/b.txt", "/x/a.txt"}));
    // With no files queued the picker counts as cancelled, and dir_path becomes an empty list
    // instead of keeping the earlier pick.
    e.ui.press(w, "Open text File(s) ");  // cancelled picker
    EXPECT_EQ(e.state.get<&SharedValues::dir_path>(), std::vector<std::string>{});
}

TEST(TextBuilderDialog, RunWritesTheNamedWorkbookAndReports) {
    Env<> e;
    auto rec = e.dir.write("EX000001.txt", alanine_record());
    WindowId w = open_builder(e);
    e.ui.queue_files({rec});
    e.ui.press(w, "Open text File(s) ");
    e.ui.set_entry(w, "Name_", "ReSpect_pos");
    e.ui.clear_effects();
    e.ui.press(w, "   Run   ");
    // Run reports Loading, steps progress 50 and 80, resets to 0, then reports 100, the saved
    // workbook and history, and closes the dialog.
    e.tasks.wait_idle();
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0", "status Loading", "history >>> Loading\n", "progress 50",
                       "progress 80", "progress 0", "progress 100", "status Excel file  created",
                       "info Result|Result  Saved", "history >>> DataBases is created\n",
                       "close " + std::to_string(w)}));
    const std::string out = e.out.file("ReSpect_pos.xlsx");
    ASSERT_TRUE(std::filesystem::exists(out));
    // value_texts is compared because whole numbers come back from the workbook as integers.
    EXPECT_EQ(value_texts(read_workbook(out)), value_texts(fileFormat({rec})));
}

// dir_path is shared, so files picked in the XML builder feed the text builder's Run.
TEST(TextBuilderDialog, FilesPickedInTheXmlBuilderDialogAreUsed) {
    Env<> e;
    auto rec = e.dir.write("EX000001.txt", alanine_record());
    WindowId w = open_builder(e);
    WindowId xml = open_with(e, &TH_RUN_database_converter_xml);
    ASSERT_NE(xml, w);
    e.ui.queue_files({rec});
    e.ui.press(xml, "Open Xml File(s) ");
    e.ui.set_entry(w, "Name_", "lib");
    e.ui.press(w, "   Run   ");
    e.tasks.wait_idle();
    ASSERT_TRUE(std::filesystem::exists(e.out.file("lib.xlsx")));
    EXPECT_EQ(value_texts(read_workbook(e.out.file("lib.xlsx"))), value_texts(fileFormat({rec})));
    EXPECT_FALSE(e.ui.is_open(w));
    // Only the dialog that ran is closed.
    EXPECT_TRUE(e.ui.is_open(xml));
}

TEST(TextBuilderDialog, EachDialogRunsWithItsOwnName) {
    Env<> e;
    auto rec = e.dir.write("EX000001.txt", alanine_record());
    // The files are put straight into shared state, so both dialogs see the same list.
    e.state.set<&SharedValues::dir_path>(std::vector<std::string>{rec});
    WindowId first = open_builder(e);
    WindowId second = open_builder(e);
    e.ui.set_entry(first, "Name_", "one");
    e.ui.set_entry(second, "Name_", "two");
    e.ui.press(first, "   Run   ");
    e.tasks.wait_idle();
    EXPECT_TRUE(std::filesystem::exists(e.out.file("one.xlsx")));
    // Running the first dialog uses only its name; "two" is never written.
    EXPECT_FALSE(std::filesystem::exists(e.out.file("two.xlsx")));
    EXPECT_FALSE(e.ui.is_open(first));
    EXPECT_TRUE(e.ui.is_open(second));
}

TEST(TextBuilderDialog, FailedRunsWriteNothingAndKeepTheDialog) {
    struct Case {
        std::string what;
        std::vector<std::string> files;  // record names written, then picked
        std::string bad_pick;            // a picked path that does not exist
        bool no_folder;                  // output folder removed
        std::string message_part;
    };
    // Each case fails before a workbook is written. The message part names the cause: no usable
    // record file, a record with no "PK$PEAK" line, or the output path.
    const Case cases[] = {
        {"nothing picked", {}, "", false, "No record file"},
        {"only a missing file", {}, "/no/such/file.txt", false, "No record file"},
        {"no peak list", {"nopeak.txt"}, "", false, "\"PK$PEAK\""},
        {"missing output folder", {"EX000001.txt"}, "", true, "lib.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Env<> e;
        std::vector<std::string> picked;
        for (const auto& f : c.files)
            picked.push_back(e.dir.write(
                f, f == "nopeak.txt" ? "ACCESSION: A\nCH$NAME: N\n1 2 3\n" : alanine_record()));
        if (!c.bad_pick.empty())
            picked.push_back(c.bad_pick);
        if (!picked.empty())
            e.state.set<&SharedValues::dir_path>(picked);
        if (c.no_folder)
            e.state.set<&SharedValues::ProjectName_file>(e.out.file("gone"));
        WindowId w = open_builder(e);
        e.ui.set_entry(w, "Name_", "lib");
        e.ui.clear_effects();
        e.ui.press(w, "   Run   ");
        e.tasks.wait_idle();
        auto effects = e.ui.effects();
        // Every failure gives the same six progress and status effects, then one error; progress
        // ends at 0.
        ASSERT_EQ(effects.size(), 7u);
        EXPECT_EQ(Effects(effects.begin(), effects.begin() + 6),
                  (Effects{"progress 0", "status Loading", "history >>> Loading\n", "progress 50",
                           "progress 80", "progress 0"}));
        EXPECT_EQ(effects[6].rfind("error Error 5|", 0), 0u) << effects[6];
        EXPECT_NE(effects[6].find(c.message_part), std::string::npos) << effects[6];
        EXPECT_EQ(e.ui.progress(), 0);
        EXPECT_TRUE(e.ui.is_open(w));
        // The output folder stays empty in every case.
        EXPECT_TRUE(std::filesystem::is_empty(e.out.path()));
    }
}

// NoDialogUi cannot build the dialog, so the action shows "Error 5" after resetting progress, and
// Name_ is never set.
TEST(TextBuilderDialog, DialogThatCannotBeBuiltShowsError5) {
    Env<NoDialogUi> e;
    // The action is called directly, since no window comes back for open_with to return.
    TH_RUN_database_converter_txt(e.s);
    e.tasks.wait_idle();
    EXPECT_EQ(e.ui.effects(), (Effects{"progress 0", kDialogError}));
    EXPECT_FALSE(e.state.get<&SharedValues::Name_>().has_value());
}

}  // namespace
}  // namespace kelva::library::text
