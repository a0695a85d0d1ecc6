/*
 * Tests the built-in library selection dialog that TH_Insert_build_in_database opens: its grid of
 * labels, "choice" radio buttons and OK button, and what OK does to the shared MAIN_DB. A built-in
 * choice reads its named workbook from the session's working directory. Choice 3 asks for a file
 * and picks the reader by case-sensitive substrings of the path. A successful read replaces
 * MAIN_DB, reports progress, status and history, and closes the dialog. Any failure shows an info
 * message, keeps the dialog open and leaves MAIN_DB and progress as they were.
 */
#include <gtest/gtest.h>

#include "library/actions.hpp"
#include "library/selection.hpp"
#include "shell/actions.hpp"
#include "support/library_env.hpp"
#include "table/workbook.hpp"

namespace kelva::library {
namespace {

using test::Env;
using test::open_with;
using test::table_texts;
using test::value_texts;
using Effects = std::vector<std::string>;

// Shown when OK ends with no file read: no radio chosen, a cancelled picker, or a path that holds
// neither ".xlsx" nor ".csv".
const std::string kNothingRead =
    "info DataBase|No library was read, so the library in use was not changed.\nChoose one of "
    "the six libraries, or choose \"Import a Database\" and pick a workbook (.xlsx) or a CSV "
    "file (.csv), then press OK.";

// A small library whose "source" column tells where it was read from.
DataTable library_of(const std::string& source) {
    // Two rows share one accession, as peaks of one record do. The "source" column lets a test
    // tell which file ended up in MAIN_DB.
    return DataTable::from_columns(
        {"ACCESSION", "CH$FORMULA", "PK$PEAK_m/z", "PK$PEAK_int_rel", "source"},
        {Column::texts({std::string("A1"), std::string("A1")}),
         Column::texts({std::string("C2H6O"), std::string("C2H6O")}), Column::floats({45.03, 29.5}),
         Column::floats({100.0, 12.5}), Column::texts({source, source})});
}

// Runs the selection action on the session and gives back the id of the dialog it opens.
WindowId open_selection(Env<>& e) {
    return open_with(e, &TH_Insert_build_in_database);
}

// Reads row 0 of the library in use; "(none)" means no library has been read in this Env.
std::string source_in_use(Env<>& e) {
    auto db = e.state.get<&SharedValues::MAIN_DB>();
    return db ? value_text(db->cell(0, "source")) : std::string("(none)");
}

// Effects of a successful read, in order, ending with closing dialog w.
Effects success(WindowId w) {
    return {"progress 100", "status DataBase is Imported", "history >>> DataBase is Imported\n",
            "close " + std::to_string(w)};
}

// Checks the layout of the dialog, field by field.
TEST(Selection, DialogGrid) {
    Env<> e;
    WindowId w = open_selection(e);
    ASSERT_NE(w, kNoWindow);
    EXPECT_EQ(e.ui.effects(), (Effects{"dialog " + std::to_string(w)}));
    DialogLayout dlg = e.ui.dialog(w);
    EXPECT_EQ(dlg.title, "KELVA");
    EXPECT_TRUE(dlg.icon);
    struct Want {
        WidgetKind kind;
        int row, col;
        std::string text;
        int value;
        Align align;
    };
    // Each of the first three grid columns has a label over two radios. The "Other option" column
    // has one radio. The values 1, 2, 11, 22, 111, 222 and 3 are what the OK handler switches on.
    // Trailing and leading spaces are part of the expected texts.
    const Want want[] = {
        {WidgetKind::Label, 0, 0, "HMDB HR", 0, Align::Center},
        {WidgetKind::Radio, 1, 0, "HMDB HR +ve", 1, Align::Left},
        {WidgetKind::Radio, 2, 0, "HMDB HR -ve", 2, Align::Left},
        {WidgetKind::Label, 0, 1, "HMDB LR", 0, Align::Center},
        {WidgetKind::Radio, 1, 1, "HMDB LR +ve        ", 11, Align::Left},
        {WidgetKind::Radio, 2, 1, "HMDB LR -ve         ", 22, Align::Left},
        {WidgetKind::Label, 0, 2, "    ReSpect DB", 0, Align::Center},
        {WidgetKind::Radio, 1, 2, "ReSpect +ve   ", 111, Align::Left},
        {WidgetKind::Radio, 2, 2, "ReSpect -ve   ", 222, Align::Left},
        {WidgetKind::Label, 0, 3, "Other option", 0, Align::Center},
        {WidgetKind::Radio, 1, 3, "Import a Database", 3, Align::Left},
        {WidgetKind::Button, 5, 0, "   OK   ", 0, Align::Natural},
    };
    ASSERT_EQ(dlg.items.size(), std::size(want));
    for (std::size_t i = 0; i < dlg.items.size(); ++i) {
        const auto& it = dlg.items[i];
        EXPECT_EQ(it.kind, want[i].kind) << i;
        EXPECT_EQ(it.row, want[i].row) << i;
        EXPECT_EQ(it.column, want[i].col) << i;
        EXPECT_EQ(it.text, want[i].text) << i;
        EXPECT_EQ(it.align, want[i].align) << i;
        // Only radios carry the shared group name and a value.
        if (it.kind == WidgetKind::Radio) {
            EXPECT_EQ(it.name, "choice") << i;
            EXPECT_EQ(it.value, want[i].value) << i;
        }
    }
}

// Each built-in value must map to its file name through built_in_library and load that file from
// the working directory.
TEST(Selection, EachBuiltInChoiceReadsItsWorkbookFromTheWorkingDirectory) {
    const std::pair<int, std::string> cases[] = {
        {1, "HMDB_HR_P.xlsx"},  {2, "HMDB_HR_N.xlsx"},   {11, "HMDB_LR_P.xlsx"},
        {22, "HMDB_LR_N.xlsx"}, {111, "ReSpect_P.xlsx"}, {222, "ReSpect_N.xlsx"},
    };
    Env<> e;
    // All six workbooks are written first, so every choice in the loop finds its file.
    for (const auto& [value, file] : cases)
        write_workbook(library_of(file), e.work.file(file));
    for (const auto& [value, file] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(built_in_library(value), file);
        WindowId w = open_selection(e);
        e.ui.set_choice(w, "choice", value);
        e.ui.clear_effects();
        // Reading is done synchronously on the click, so the effects can be checked without
        // waiting.
        e.ui.press(w, "   OK   ");  // on the click: nothing runs in the background
        EXPECT_EQ(e.tasks.running(), 0);
        EXPECT_EQ(e.ui.effects(), success(w));
        EXPECT_EQ(source_in_use(e), file);
    }
    // The table is kept exactly as read.
    EXPECT_EQ(table_texts(*e.state.get<&SharedValues::MAIN_DB>()),
              table_texts(read_workbook(e.work.file("ReSpect_N.xlsx"))));
    // value_texts is used against the in-memory table because whole-number cells such as 100.0
    // come back from a workbook as integers, and table_texts would then differ.
    EXPECT_EQ(value_texts(*e.state.get<&SharedValues::MAIN_DB>()),
              value_texts(library_of("ReSpect_N.xlsx")));
}

// A later reading must replace MAIN_DB rather than merge into it.
TEST(Selection, SecondReadingReplacesTheFirst) {
    Env<> e;
    write_workbook(library_of("HR_N"), e.work.file("HMDB_HR_N.xlsx"));
    write_workbook(library_of("LR_P"), e.work.file("HMDB_LR_P.xlsx"));
    WindowId w1 = open_selection(e);
    e.ui.set_choice(w1, "choice", 2);
    e.ui.press(w1, "   OK   ");
    // first keeps its own handle on the table, so replacing MAIN_DB must not change what it points
    // to.
    auto first = e.state.get<&SharedValues::MAIN_DB>();
    WindowId w2 = open_selection(e);
    e.ui.set_choice(w2, "choice", 11);
    e.ui.press(w2, "   OK   ");
    EXPECT_EQ(source_in_use(e), "LR_P");
    // A table taken earlier stays as it was.
    EXPECT_EQ(value_text(first->cell(0, "source")), "HR_N");
}

// The reader is chosen by case-sensitive search, so "MINE.XLSX" and ".txt" paths are not read at
// all.
TEST(Selection, ImportedFilesAreToldByCaseSensitiveSubstrings) {
    Env<> e;
    auto csv = e.dir.write("libs/mine.csv",
                           "ACCESSION,CH$FORMULA,PK$PEAK_m/z,PK$PEAK_int_rel,source\n"
                           "A1,C2H6O,45.03,100,mine.csv\n");
    auto xlsx = e.dir.file("libs/lib.xlsx");
    write_workbook(library_of("lib.xlsx"), xlsx);
    auto upper = e.dir.file("libs/MINE.XLSX");
    write_workbook(library_of("MINE.XLSX"), upper);
    auto neither = e.dir.write("libs/lib.txt", "ACCESSION\nA1\n");

    struct Case {
        std::string path;
        std::string source;  // library in use afterwards
    };
    // The cases run in order on one Env, so each failing case still expects lib.xlsx, the last
    // library read.
    const Case cases[] = {
        {csv, "mine.csv"},     {xlsx, "lib.xlsx"}, {upper, "lib.xlsx"},
        {neither, "lib.xlsx"}, {"", "lib.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WindowId w = open_selection(e);
        e.ui.set_choice(w, "choice", 3);
        e.ui.queue_file(c.path);
        e.ui.clear_effects();
        e.ui.press(w, "   OK   ");
        // Only the CSV path and the lower-case ".xlsx" path are read. The upper-case path, the
        // ".txt" path and the cancelled picker ("") all end in kNothingRead.
        const bool read = c.path == csv || c.path == xlsx;
        // Choice 3 always opens the picker first, whatever happens after.
        Effects want{"pick_file"};
        if (read) {
            for (auto& s : success(w))
                want.push_back(s);
        } else {
            want.push_back(kNothingRead);
        }
        EXPECT_EQ(e.ui.effects(), want);
        EXPECT_EQ(source_in_use(e), c.source);
        // The dialog closes only when a file was read.
        EXPECT_EQ(e.ui.is_open(w), !read);
    }
}

// A path holding both ".xlsx" and ".csv" goes to the workbook reader first. That read fails on a
// CSV file, and the CSV reader is not tried.
TEST(Selection, PathHoldingBothTextsIsReadAsWorkbookFirst) {
    Env<> e;
    // A CSV file in a folder whose name holds ".xlsx": the workbook reading comes first and fails.
    auto path = e.dir.write("old.xlsx/new.csv", "ACCESSION,source\nA1,new.csv\n");
    WindowId w = open_selection(e);
    e.ui.set_choice(w, "choice", 3);
    e.ui.queue_file(path);
    e.ui.clear_effects();
    e.ui.press(w, "   OK   ");
    auto effects = e.ui.effects();
    // The expected effects are pick_file and then the failure message.
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(
        effects[1].rfind("info DataBase|The library file \"" + path + "\" could not be read", 0),
        0u)
        << effects[1];
    // MAIN_DB stays unset, since nothing was read earlier in this Env.
    EXPECT_FALSE(e.state.get<&SharedValues::MAIN_DB>());
    EXPECT_TRUE(e.ui.is_open(w));
}

// A failed read must keep the library already in use.
TEST(Selection, NothingChosenOrFileMissingChangesNothing) {
    Env<> e;
    write_workbook(library_of("HR_P"), e.work.file("HMDB_HR_P.xlsx"));
    // A first reading sets HR_P as the library in use.
    WindowId w0 = open_selection(e);
    e.ui.set_choice(w0, "choice", 1);
    e.ui.press(w0, "   OK   ");

    WindowId w = open_selection(e);
    e.ui.clear_effects();
    // No radio has been set on this dialog, so OK finds no choice.
    e.ui.press(w, "   OK   ");  // nothing chosen
    EXPECT_EQ(e.ui.effects(), (Effects{kNothingRead}));

    // The same dialog w is reused, since it stayed open after the first failure.
    e.ui.set_choice(w, "choice", 222);  // ReSpect_N.xlsx is not there
    e.ui.clear_effects();
    e.ui.press(w, "   OK   ");
    auto effects = e.ui.effects();
    ASSERT_EQ(effects.size(), 1u);
    // rfind(text, 0) == 0 tests that the message starts with this text.
    EXPECT_EQ(effects[0].rfind("info DataBase|The library file \"" + e.work.file("ReSpect_N.xlsx") +
                                   "\" could not be read, so the library in use was not changed.",
                               0),
              0u)
        << effects[0];
    EXPECT_EQ(source_in_use(e), "HR_P");
    EXPECT_TRUE(e.ui.is_open(w));
    // A failed read does not touch the progress bar, which stays at 100 from the first reading.
    EXPECT_EQ(e.ui.progress(), 100);  // still the value of the first reading
}

}  // namespace
}  // namespace kelva::library
