// The rules both library builder dialogs follow, each test run over both builders.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "library/actions.hpp"
#include "library/text_records.hpp"
#include "library/xml_records.hpp"
#include "support/library_env.hpp"
#include "support/xml_records.hpp"
#include "table/workbook.hpp"

namespace kelva::library {
namespace {

using test::Env;
using test::expect_items;
using test::NoDialogUi;
using test::open_with;
using test::value_texts;
using test::WantItem;
using Effects = std::vector<std::string>;
using Paths = std::vector<std::string>;

// Describes one builder dialog so that every test can run the same steps over both builders.
struct Builder {
    std::string what;
    void (*open)(Session&);  // the workbench button's wrapper
    std::vector<WantItem> layout;
    std::string entry, open_button, run_button, error_title;
    // Reads from the shared state which dialog's entry was stored when a dialog opened.
    std::optional<EntryRef> (*stored_entry)(const SharedState&);
    Paths (*records)(Env<>&);            // good record files written into e.dir
    DataTable (*build)(const Paths&);    // the core build of those records
    Effects (*saved_effects)(WindowId);  // a run that writes its workbook, in full
    Effects (*empty_name_effects)();     // a run with an empty name, in full
    // The progress value left on screen after a workbook that could not be written: 0 for the text
    // builder and 70 for the XML builder.
    int progress_after_failed_write;
};

// Two builders, each with its own widget layout, button texts, error title and expected effects.
const Builder kBuilders[] = {
    {"text records",
     &TH_RUN_database_converter_txt,
     {{WidgetKind::Label, 1, 0, " Save Database by ", "", 0},
      {WidgetKind::Entry, 1, 1, "", "Name_", 0},
      {WidgetKind::Button, 2, 0, "Open text File(s) ", "", 20},
      {WidgetKind::Button, 2, 1, "   Run   ", "", 20}},
     "Name_",
     "Open text File(s) ",
     "   Run   ",
     "Error 5",
     [](const SharedState& st) { return st.get<&SharedValues::Name_>(); },
     [](Env<>& e) { return Paths{e.dir.write("EX000001.txt", test::alanine_record())}; },
     [](const Paths& p) { return text::fileFormat(p); },
     [](WindowId w) {
         // The text builder's run drops progress back to 0 before reaching 100, then closes the
         // dialog whose id it was given.
         return Effects{"progress 0",
                        "status Loading",
                        "history >>> Loading\n",
                        "progress 50",
                        "progress 80",
                        "progress 0",
                        "progress 100",
                        "status Excel file  created",
                        "info Result|Result  Saved",
                        "history >>> DataBases is created\n",
                        "close " + std::to_string(w)};
     },
     [] {
         // The text builder shows its Loading status before refusing an empty name; the XML
         // builder shows only progress 0.
         return Effects{"progress 0", "status Loading", "history >>> Loading\n",
                        "error Error 5|The library workbook was not created.\nType a name for the "
                        "library in \"Save Database by\" and press Run again.\nNothing was "
                        "written; please See the documentation"};
     },
     0},
    {"XML records",
     &TH_RUN_database_converter_xml,
     {{WidgetKind::Label, 0, 0, "   Save File By ", "", 0},
      {WidgetKind::Entry, 0, 1, "", "Name", 0},
      {WidgetKind::Button, 1, 0, "Open Xml File(s) ", "", 20},
      {WidgetKind::Button, 1, 1, "   run   ", "", 20}},
     "Name",
     "Open Xml File(s) ",
     "   run   ",
     "Error 6",
     [](const SharedState& st) { return st.get<&SharedValues::Name>(); },
     [](Env<>& e) {
         // One XML record with two peaks, written under the file name the builder reads.
         test::xmlrec::Record r;
         r.peaks = test::xmlrec::peaks_with({"100", "50"});
         return Paths{e.dir.write("Glucose#C6H12O6$1.xml", r.xml())};
     },
     [](const Paths& p) { return xml::build_library(p); },
     [](WindowId w) {
         return Effects{"progress 0",
                        "progress 100",
                        "progress 70",
                        "status DataBase File is Created",
                        "progress 95",
                        "progress 100",
                        "info Result|Result  Saved",
                        "history >>> DataBases is created\n",
                        "close " + std::to_string(w)};
     },
     [] {
         return Effects{"progress 0",
                        "error Error 6|The library workbook was not created.\nType a name for the "
                        "library in \"Save File By\" and press run again.\nNothing was written; "
                        "please See the documentation"};
     },
     70},
};

// Runs the dialog's run button and waits for the run to end.
void run(Env<>& e, const Builder& b, WindowId w) {
    // Waiting for idle lets a run's effects, including the closing of its dialog, all be checked
    // after this returns.
    e.ui.press(w, b.run_button);
    e.tasks.wait_idle();
}

TEST(BuilderDialogs, LayoutAndNameEntry) {
    for (const auto& b : kBuilders) {
        SCOPED_TRACE(b.what);
        Env<> e;
        const WindowId w = open_with(e, b.open);
        ASSERT_NE(w, kNoWindow);
        // Opening shows only progress 0 and the new dialog.
        EXPECT_EQ(e.ui.effects(), (Effects{"progress 0", "dialog " + std::to_string(w)}));
        const DialogLayout dlg = e.ui.dialog(w);
        EXPECT_EQ(dlg.title, "KELVA");
        EXPECT_TRUE(dlg.icon);
        EXPECT_EQ(dlg.parent, kWorkbench);
        ASSERT_NO_FATAL_FAILURE(expect_items(dlg, b.layout));
        // Opening stores a reference to the dialog's own entry in the shared state.
        const auto ref = b.stored_entry(e.state);
        ASSERT_TRUE(ref.has_value());
        EXPECT_EQ(ref->window, w);
        EXPECT_EQ(ref->name, b.entry);
    }
}

TEST(BuilderDialogs, DialogThatCannotBeBuiltShowsTheBuildersErrorBox) {
    for (const auto& b : kBuilders) {
        SCOPED_TRACE(b.what);
        // The Ui cannot build a dialog, so opening shows the builder's error box and stores no
        // entry reference.
        Env<NoDialogUi> e;
        b.open(e.s);
        e.tasks.wait_idle();
        EXPECT_EQ(e.ui.effects(),
                  (Effects{"progress 0", "error " + b.error_title +
                                             "|Something going wrong!!.\n OR you did not enter a "
                                             "valid information, please See the documentation"}));
        EXPECT_FALSE(b.stored_entry(e.state).has_value());
    }
}

TEST(BuilderDialogs, OpenStoresPickedFilesOrAnEmptyList) {
    for (const auto& b : kBuilders) {
        SCOPED_TRACE(b.what);
        Env<> e;
        const WindowId w = open_with(e, b.open);
        e.ui.clear_effects();
        // Picked paths are stored as given; these ones do not exist on disk.
        e.ui.queue_files({"/x/B#C$1.xml", "/x/a.txt"});
        e.ui.press(w, b.open_button);  // on the click: nothing left running
        EXPECT_EQ(e.tasks.running(), 0);
        // The picker runs on the click itself: nothing is left for the task runner.
        EXPECT_EQ(e.ui.effects(),
                  (Effects{"progress 0", "pick_files", "progress 100", "status File(s)  loaded"}));
        EXPECT_EQ(e.state.get<&SharedValues::dir_path>(), (Paths{"/x/B#C$1.xml", "/x/a.txt"}));
        e.ui.press(w, b.open_button);  // nothing queued: the picker is cancelled
        // The cancelled picker replaces the earlier list with an empty one.
        EXPECT_EQ(e.state.get<&SharedValues::dir_path>(), Paths{});
    }
}

TEST(BuilderDialogs, RunWritesTheNamedWorkbookAndReports) {
    for (const auto& b : kBuilders) {
        SCOPED_TRACE(b.what);
        Env<> e;
        const WindowId w = open_with(e, b.open);
        const Paths records = b.records(e);
        e.ui.queue_files(records);
        e.ui.press(w, b.open_button);
        e.ui.set_entry(w, b.entry, "Urine_lib");
        e.ui.clear_effects();
        run(e, b, w);
        // The effects match the builder's full success sequence, ending with the dialog's close.
        EXPECT_EQ(e.ui.effects(), b.saved_effects(w));
        EXPECT_FALSE(e.ui.is_open(w));
        // The workbook lands in the output folder, named after the entry text plus ".xlsx".
        const std::string out = e.out.file("Urine_lib.xlsx");
        ASSERT_TRUE(std::filesystem::exists(out));
        // The workbook's cells match what the core build gives for the same record files.
        EXPECT_EQ(value_texts(read_workbook(out)), value_texts(b.build(records)));
    }
}

TEST(BuilderDialogs, EachDialogRunsWithItsOwnName) {
    for (const auto& b : kBuilders) {
        SCOPED_TRACE(b.what);
        Env<> e;
        const WindowId first = open_with(e, b.open);
        const WindowId second = open_with(e, b.open);
        ASSERT_NE(first, second);
        // The stored reference points at the dialog opened last.
        EXPECT_EQ(b.stored_entry(e.state)->window, second);  // the dialog opened last
        e.state.set<&SharedValues::dir_path>(b.records(e));
        e.ui.set_entry(first, b.entry, "first");
        e.ui.set_entry(second, b.entry, "second");
        // The first dialog's run uses its own entry text, not the stored reference, so only
        // "first.xlsx" appears.
        run(e, b, first);
        EXPECT_TRUE(std::filesystem::exists(e.out.file("first.xlsx")));
        EXPECT_FALSE(std::filesystem::exists(e.out.file("second.xlsx")));
        EXPECT_FALSE(e.ui.is_open(first));
        EXPECT_TRUE(e.ui.is_open(second));
    }
}

// The picked file list is one shared value, so a builder uses files picked in the other builder's
// dialog.
TEST(BuilderDialogs, FilesPickedInTheOtherBuildersDialogAreUsed) {
    for (std::size_t i = 0; i < 2; ++i) {
        const Builder& b = kBuilders[i];
        const Builder& other = kBuilders[1 - i];
        SCOPED_TRACE(b.what);
        Env<> e;
        const WindowId w = open_with(e, b.open);
        const WindowId other_dialog = open_with(e, other.open);
        const Paths records = b.records(e);
        e.ui.queue_files(records);
        e.ui.press(other_dialog, other.open_button);
        e.ui.set_entry(w, b.entry, "shared");
        run(e, b, w);
        const std::string out = e.out.file("shared.xlsx");
        ASSERT_TRUE(std::filesystem::exists(out));
        EXPECT_EQ(value_texts(read_workbook(out)), value_texts(b.build(records)));
        EXPECT_FALSE(e.ui.is_open(w));
        EXPECT_TRUE(e.ui.is_open(other_dialog));
    }
}

TEST(BuilderDialogs, EmptyNameIsRefusedAndNothingIsWritten) {
    for (const auto& b : kBuilders) {
        SCOPED_TRACE(b.what);
        Env<> e;
        const WindowId w = open_with(e, b.open);
        e.state.set<&SharedValues::dir_path>(b.records(e));
        e.ui.clear_effects();
        run(e, b, w);  // the entry was never typed in
        EXPECT_EQ(e.ui.effects(), b.empty_name_effects());
        // After the refusal the progress is back at 0 and the dialog stays open.
        EXPECT_EQ(e.ui.progress(), 0);
        EXPECT_TRUE(e.ui.is_open(w));
        // The output folder is left empty.
        EXPECT_TRUE(std::filesystem::is_empty(e.out.path()));

        e.ui.set_entry(w, b.entry, "named");  // the same dialog runs once a name is typed
        run(e, b, w);
        EXPECT_TRUE(std::filesystem::exists(e.out.file("named.xlsx")));
        EXPECT_FALSE(e.ui.is_open(w));
    }
}

TEST(BuilderDialogs, WorkbookThatCannotBeWrittenIsRefused) {
    struct Case {
        std::string what;
        // The problem text that must follow "not created." in the box; empty when no particular
        // text is expected.
        std::string folder;  // below the test's output folder; "-" for no output folder at all
        std::string problem_start;
    };
    const Case cases[] = {
        {"missing output folder", "no/such/folder", ""},
        {"no output folder set", "-",
         "No output folder is set; start the program again and choose one."},
    };
    for (const auto& b : kBuilders) {
        for (const auto& c : cases) {
            SCOPED_TRACE(b.what + ", " + c.what);
            Env<> e;
            const WindowId w = open_with(e, b.open);
            e.state.set<&SharedValues::dir_path>(b.records(e));
            // "-" stands for an empty output folder setting.
            const std::string folder = c.folder == "-" ? "" : e.out.file(c.folder);
            e.state.set<&SharedValues::ProjectName_file>(folder);
            e.ui.set_entry(w, b.entry, "lib");
            e.ui.clear_effects();
            run(e, b, w);
            // Exactly one error box is shown, and it is the last effect.
            const Effects errors = e.ui.effects_starting("error ");
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(e.ui.effects().back(), errors[0]);  // nothing after the box
            const std::string head = "error " + b.error_title +
                                     "|The library workbook was not created.\n" + c.problem_start;
            const std::string tail = "\nNothing was written; please See the documentation";
            EXPECT_EQ(errors[0].rfind(head, 0), 0u) << errors[0];
            ASSERT_GE(errors[0].size(), tail.size());
            EXPECT_EQ(errors[0].substr(errors[0].size() - tail.size()), tail);
            if (!folder.empty()) {
                // When a folder was set, the message names the full path of the workbook that
                // could not be written.
                EXPECT_NE(errors[0].find(folder + "/lib.xlsx"), std::string::npos) << errors[0];
            }
            EXPECT_EQ(e.ui.progress(), b.progress_after_failed_write);
            // No history line announces a created library.
            EXPECT_TRUE(e.ui.effects_starting("history >>> DataBases").empty());
            EXPECT_TRUE(e.ui.is_open(w));
            EXPECT_TRUE(std::filesystem::is_empty(e.out.path()));
        }
    }
}

}  // namespace
}  // namespace kelva::library
