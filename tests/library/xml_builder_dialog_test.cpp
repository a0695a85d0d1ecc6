/*
 * Tests the XML record builder dialog. TH_RUN_database_converter_xml lays out a name entry and two
 * buttons, and points the shared Name value at its entry. The open button stores picked paths in
 * the shared dir_path list. The run button reads those records in the picked order, writes
 * "<name>.xlsx" into the output folder, and closes its dialog. Files picked in the text builder
 * are used too, and each run reads its own dialog's entry. Refused runs show a single Error 6 box,
 * write nothing and keep the dialog open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "library/actions.hpp"
#include "library/xml_builder.hpp"
#include "library_text_env.hpp"
#include "shell/actions.hpp"
#include "table/workbook.hpp"
#include "xml_records.hpp"

namespace kelva::library::xml {
namespace {

using test::libtext::Env;
using test::libtext::expect_items;
using test::libtext::NoDialogUi;
using test::libtext::open_with;
using test::xmlrec::peaks_with;
using test::xmlrec::Record;
using Effects = std::vector<std::string>;

// Opens the builder dialog through its workbench wrapper and returns its id.
WindowId open_builder(Env<>& e) {
    return open_with(e, &TH_RUN_database_converter_xml);
}

// Two records in the input folder, in the order given.
std::vector<std::string> two_records(Env<>& e) {
    Record a;
    a.peaks = peaks_with({"100", "50"});
    Record b;
    b.database_id = "HMDB0000002";
    b.peaks = peaks_with({"1", "100"});
    // The file names follow the Name#Formula$n.xml form the builder requires. Glucose is written
    // first and stays first in the workbook even though Alanine sorts earlier, so the picked order
    // is kept.
    return {e.dir.write("Glucose#C6H12O6$1.xml", a.xml()),
            e.dir.write("Alanine#C3H7NO2$2.xml", b.xml())};
}

TEST(XmlBuilderDialog, LayoutAndNameEntry) {
    Env<> e;
    const WindowId w = open_builder(e);
    ASSERT_NE(w, kNoWindow);
    // Opening shows only progress 0 and the dialog; nothing else happens until a button is
    // pressed.
    EXPECT_EQ(e.ui.effects(), (Effects{"progress 0", "dialog " + std::to_string(w)}));
    const DialogLayout dlg = e.ui.dialog(w);
    EXPECT_EQ(dlg.title, "KELVA");
    EXPECT_TRUE(dlg.icon);
    EXPECT_EQ(dlg.parent, kWorkbench);
    ASSERT_NO_FATAL_FAILURE(
        expect_items(dlg, {
                              {WidgetKind::Label, 0, 0, "   Save File By ", "", 0},
                              {WidgetKind::Entry, 0, 1, "", "Name", 0},
                              {WidgetKind::Button, 1, 0, "Open Xml File(s) ", "", 20},
                              {WidgetKind::Button, 1, 1, "   run   ", "", 20},
                          }));
    // The shared Name value points at this dialog's "Name" entry.
    const auto ref = e.state.get<&SharedValues::Name>();
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ref->window, w);
    EXPECT_EQ(ref->name, "Name");
}

// When the UI cannot build the dialog, the wrapper reports Error 6 and leaves Name unset.
TEST(XmlBuilderDialog, DialogThatCannotBeBuiltGivesError6) {
    Env<NoDialogUi> e;
    TH_RUN_database_converter_xml(e.s);
    e.tasks.wait_idle();
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0",
                       "error Error 6|Something going wrong!!.\n OR you did not enter a valid "
                       "information, please See the documentation"}));
    EXPECT_FALSE(e.state.get<&SharedValues::Name>().has_value());
}

TEST(XmlBuilderDialog, OpenStoresPickedFilesOrAnEmptyList) {
    Env<> e;
    const WindowId w = open_builder(e);
    e.ui.clear_effects();
    e.ui.queue_files({"/x/B#C$1.xml", "/x/A#C$1.xml"});
    // Picking happens on the click itself, so the effects and dir_path are checked with no task to
    // wait for.
    e.ui.press(w, "Open Xml File(s) ");  // on the click: nothing left running
    EXPECT_EQ(e.tasks.running(), 0);
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0", "pick_files", "progress 100", "status File(s)  loaded"}));
    EXPECT_EQ(e.state.get<&SharedValues::dir_path>(),
              (std::vector<std::string>{"/x/B#C$1.xml", "/x/A#C$1.xml"}));

    // A cancelled picker replaces the earlier pick with an empty list instead of keeping it.
    e.ui.press(w, "Open Xml File(s) ");  // nothing queued: the picker is cancelled
    EXPECT_EQ(e.state.get<&SharedValues::dir_path>(), std::vector<std::string>{});
}

TEST(XmlBuilderDialog, FullRunEffectsAndWorkbook) {
    Env<> e;
    const WindowId w = open_builder(e);
    e.ui.queue_files(two_records(e));
    e.ui.press(w, "Open Xml File(s) ");
    e.ui.set_entry(w, "Name", "Urine_lib");
    e.ui.clear_effects();
    e.ui.press(w, "   run   ");
    e.tasks.wait_idle();
    // Reading advances the bar per record (two records: 50, 100), then writing sets 70 and 95. The
    // result box and history line come before the dialog closes.
    EXPECT_EQ(e.ui.effects(),
              (Effects{"progress 0", "progress 50", "progress 100", "progress 70",
                       "status DataBase File is Created", "progress 95", "progress 100",
                       "info Result|Result  Saved", "history >>> DataBases is created\n",
                       "close " + std::to_string(w)}));
    EXPECT_FALSE(e.ui.is_open(w));

    const std::string path = e.out.file("Urine_lib.xlsx");
    ASSERT_TRUE(std::filesystem::exists(path));
    const DataTable t = read_workbook(path);
    ASSERT_EQ(t.rows(), 4u);  // two peaks; metadata row, then one kept peak
    EXPECT_EQ(t.cell(0, "CH$NAME"), Value(std::string("Glucose")));
    EXPECT_EQ(t.cell(3, "CH$NAME"), Value(std::string("Alanine")));
    EXPECT_EQ(t.cell(3, "ACCESSION"), Value(std::string("HMDB0000002")));
    // Row 2 has no F value while row 3 holds "F_2".
    EXPECT_TRUE(t.column("F").empty_at(2));
    EXPECT_EQ(t.cell(3, "F"), Value(std::string("F_2")));
}

TEST(XmlBuilderDialog, ProgressStepsForThreeRecords) {
    Env<> e;
    const WindowId w = open_builder(e);
    auto paths = two_records(e);
    Record c;
    c.database_id = "HMDB0000003";
    c.peaks = peaks_with({"100"});
    paths.push_back(e.dir.write("Serine#C3H7NO3$3.xml", c.xml()));
    e.state.set<&SharedValues::dir_path>(paths);
    e.ui.set_entry(w, "Name", "three");
    e.ui.clear_effects();
    e.ui.press(w, "   run   ");
    e.tasks.wait_idle();
    // With three records the steps are 100·k/3 rounded: 33, 67, 100. The write steps 70, 95 and
    // 100 follow as in the two-record run.
    EXPECT_EQ(e.ui.progress_values(), (std::vector<int>{0, 33, 67, 100, 70, 95, 100}));
    EXPECT_TRUE(std::filesystem::exists(e.out.file("three.xlsx")));
}

TEST(XmlBuilderDialog, FilesPickedInTheTextBuilderDialogAreUsed) {
    Env<> e;
    const WindowId text_dialog = open_with(e, &TH_RUN_database_converter_txt);
    const WindowId w = open_builder(e);
    ASSERT_NE(text_dialog, w);
    e.ui.queue_files(two_records(e));
    // The text dialog's open button stores into the same dir_path value, so the XML run reads the
    // files picked there.
    e.ui.press(text_dialog, "Open text File(s) ");
    e.ui.set_entry(w, "Name", "shared");
    e.ui.press(w, "   run   ");
    e.tasks.wait_idle();
    const DataTable t = read_workbook(e.out.file("shared.xlsx"));
    EXPECT_EQ(t.cell(0, "CH$NAME"), Value(std::string("Glucose")));
    EXPECT_EQ(t.cell(3, "CH$NAME"), Value(std::string("Alanine")));
}

TEST(XmlBuilderDialog, EachDialogRunsWithItsOwnName) {
    Env<> e;
    const WindowId first = open_builder(e);
    const WindowId second = open_builder(e);
    ASSERT_NE(first, second);
    // Name points at the last-opened dialog, yet running the first dialog uses the first entry's
    // text and closes only that dialog.
    EXPECT_EQ(e.state.get<&SharedValues::Name>()->window, second);  // the dialog opened last
    e.state.set<&SharedValues::dir_path>(two_records(e));
    e.ui.set_entry(first, "Name", "first");
    e.ui.set_entry(second, "Name", "second");
    e.ui.press(first, "   run   ");
    e.tasks.wait_idle();
    EXPECT_TRUE(std::filesystem::exists(e.out.file("first.xlsx")));
    EXPECT_FALSE(std::filesystem::exists(e.out.file("second.xlsx")));
    EXPECT_FALSE(e.ui.is_open(first));
    EXPECT_TRUE(e.ui.is_open(second));
}

TEST(XmlBuilderDialog, RefusedRunsWriteNothingAndKeepTheDialogOpen) {
    struct Case {
        std::string what;
        std::function<std::vector<std::string>(Env<>&)> files;
        bool picked;
        std::vector<std::string> message_parts;
    };
    Record good;
    good.peaks = peaks_with({"100"});
    Record no_id = good;
    no_id.database_id = "";
    Record bad_root = good;
    bad_root.root = "spectrum";
    const Case cases[] = {
        {"never picked", nullptr, false, {"No record file is picked"}},
        {"cancelled picker",
         [](Env<>&) { return std::vector<std::string>{}; },
         true,
         {"No record file is picked"}},
        {"file name without # and $",
         [&](Env<>& e) {
             // One well-named file beside "glucose.xml" is enough to refuse the whole run. The
             // message names the bad file and the required pattern.
             return std::vector<std::string>{e.dir.write("Glucose#C1$1.xml", good.xml()),
                                             e.dir.write("glucose.xml", good.xml())};
         },
         true,
         {"Name#Formula$anything.xml", "glucose.xml"}},
        {"no database-id",
         [&](Env<>& e) {
             return std::vector<std::string>{e.dir.write("NoId#C1$1.xml", no_id.xml())};
         },
         true,
         {"NoId#C1$1.xml", "\"database-id\""}},
        {"root not ms-ms",
         [&](Env<>& e) {
             return std::vector<std::string>{e.dir.write("Root#C1$1.xml", bad_root.xml())};
         },
         true,
         {"Root#C1$1.xml", "\"ms-ms\""}},
        {"not XML",
         [&](Env<>& e) { return std::vector<std::string>{e.dir.write("Bad#C1$1.xml", "<ms-ms>")}; },
         true,
         {"Bad#C1$1.xml", "not well-formed XML"}},
    };
    for (const auto& c : cases) {
        Env<> e;
        const WindowId w = open_builder(e);
        if (c.picked)
            e.state.set<&SharedValues::dir_path>(c.files(e));
        e.ui.set_entry(w, "Name", "lib");
        e.ui.clear_effects();
        e.ui.press(w, "   run   ");
        e.tasks.wait_idle();
        // Exactly one error box with the Error 6 prefix, nothing shown after it, and no history
        // line.
        const Effects errors = e.ui.effects_starting("error ");
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].rfind("error Error 6|", 0), 0u) << c.what;
        for (const auto& part : c.message_parts)
            EXPECT_NE(errors[0].find(part), std::string::npos) << c.what << ": " << errors[0];
        EXPECT_NE(errors[0].find("See the documentation"), std::string::npos);
        EXPECT_EQ(e.ui.effects().back(), errors[0]) << c.what;  // nothing after the box
        EXPECT_TRUE(e.ui.effects_starting("history").empty()) << c.what;
        EXPECT_TRUE(e.ui.is_open(w)) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(e.out.path())) << c.what;
    }
}

TEST(XmlBuilderDialog, UnwritableOutputFolderIsReported) {
    Env<> e;
    const WindowId w = open_builder(e);
    e.state.set<&SharedValues::dir_path>(two_records(e));
    // Pointing ProjectName_file at a folder that does not exist makes the save fail, and the
    // message names the workbook file.
    e.state.set<&SharedValues::ProjectName_file>(e.out.file("no/such/folder"));
    e.ui.set_entry(w, "Name", "lib");
    e.ui.clear_effects();
    e.ui.press(w, "   run   ");
    e.tasks.wait_idle();
    const Effects errors = e.ui.effects_starting("error Error 6|");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("lib.xlsx"), std::string::npos) << errors[0];
    EXPECT_EQ(e.ui.progress(), 70);  // the bar keeps its last value
    EXPECT_TRUE(e.ui.is_open(w));
}

}  // namespace
}  // namespace kelva::library::xml
