/*
 * Tests the MasterView steps without the dialog. target_lists takes the accessions and formulas
 * from a library table, and read_adducts reads the names from an Adducts CSV. masterview_table
 * crosses each adduct with every library entry at one width, and write_masterview saves the result
 * as a CRLF CSV named MasterView.csv. adduct_of cuts the short adduct text out of a name and
 * read_width parses the entry text. Their failures come as MethodError titled Erorr.7, Error.13,
 * Erorr.8 or Error.9 and are compared word for word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "methods/masterview_method.hpp"
#include "methods_env.hpp"
#include "support/temp_dir.hpp"
#include "table/csv.hpp"

namespace kelva::methods::masterview {
namespace {

using test::read_file;
using test::TempDir;
using test::methods::crlf_lines;
using test::methods::fixture;

// This is the exact header line that write_masterview puts first; it names 43 columns.
const char* const kHeader =
    "#,Name,Formula,Include,Mass(Da),Found At Mass (Da),Control Found At Mass (Da),Width (Da),"
    "Adduct,Expected RT (min),RT Width (min),Found At RT (min),Library Score,Library Hit,Formula "
    "Finder Result,Intensity,Control Intensity,Known Concentration,Calculated Concentration,Area,"
    "Control Area,Isotope,Threshold (cps),Threshold (ratio of control),Formula Finder Score,Int "
    "Std,Combined Score,Mass Error Score,RT Score,Isotope Score,Non-Targeted Peak,S:N,Fragment "
    "Mass (Da),Comments,Extraction Mass (Da),Error (ppm),Control Error (ppm),Error (mDa),Control "
    "Error (mDa),RT Delta (min),Control RT Delta (min),RT % Error,Control RT % Error";
// Columns 10 to 43 of every row.
const char* const kTail = ",0,1,0,-1,,,0,,,,0,,0,100,5,-1,FALSE,-1,-1,-1,-1,FALSE,,,,,0,,0,,0,,0,";

const char* const kRespect = "MSBNK-RIKEN_ReSpect-PM000301";

// One row of the file: number, accession, formula, width text, Adduct cell.
std::string row(int n, const std::string& name, const std::string& formula,
                const std::string& width, const std::string& adduct) {
    // Fills the first nine columns in header order: # with the number, Name with the accession,
    // Formula, Include as TRUE, an empty Mass, 0 for Found At Mass, an empty Control Found At
    // Mass, then Width and Adduct.
    return std::to_string(n) + "," + name + "," + formula + ",TRUE,,0,," + width + "," + adduct +
           kTail;
}

TargetLists fixture_lists() {
    // The lists come from the two-entry library fixture, and target_lists takes the table by
    // pointer.
    const DataTable library = read_csv(fixture("library_two_entries.csv"));
    return target_lists(&library);
}

// Builds and writes the target list of an Adducts fixture; returns the file's bytes.
std::string written(const std::string& adducts_file, double width) {
    // Each call writes into its own temporary folder.
    TempDir out;
    const DataTable t =
        masterview_table(fixture_lists(), read_adducts(fixture(adducts_file)), width);
    return read_file(write_masterview(t, out.str()));
}

TEST(MasterViewMethod, AdductCut) {
    const struct {
        const char* name;
        const char* adduct;
    } cases[] = {
        {"[M+H]+", "H"},
        {"[M+Na]+", "Na"},
        {"[M+NH4]+", "NH4"},
        {"[M+H]2+", "H"},
        {"[M+2H]2+", "2H"},
        {"[M]+", ""},
        {"M", ""},
        {"+M]", ""},
        {"[M-H]-", "[M-H"},
        {"M+NH4", "NH"},
        {"", ""},
        {"+", ""},
        {"M+H\xc3\xa9", "H"},  // the last character is two bytes long
    };
    // By these cases "[M+2H]2+" gives "2H" and "[M+H]2+" gives "H", so the charge after "]" is
    // dropped. Without a "]", as in "M+NH4", the last character goes too; for "M+Hé" that
    // character is the two-byte é as a whole, not a single byte.
    for (const auto& c : cases)
        EXPECT_EQ(adduct_of(c.name), c.adduct) << c.name;
}

TEST(MasterViewMethod, TwoAdductsFileBytes) {
    TempDir dir;
    const std::string path = dir.write("adducts.csv", "name\n[M+H]+\n[M+Na]+\n");
    const DataTable t = masterview_table(fixture_lists(), read_adducts(path), 0.010);
    TempDir out;
    const std::string file = write_masterview(t, out.str());
    EXPECT_EQ(file, out.str() + "/MasterView.csv");
    // Rows go adduct by adduct, each listing every library entry in library order and numbered 1
    // to 4 across the whole file. The width 0.010 is written as 0.01, and each line ends in CRLF.
    EXPECT_EQ(read_file(file), crlf_lines({kHeader, row(1, kRespect, "C9H11NO2", "0.01", "H"),
                                           row(2, "HMDB0000122", "C6H12O6", "0.01", "H"),
                                           row(3, kRespect, "C9H11NO2", "0.01", "Na"),
                                           row(4, "HMDB0000122", "C6H12O6", "0.01", "Na")}));
}

TEST(MasterViewMethod, FourAdductsWholeWidthAndEmptyCuts) {
    // A whole-number width is written with a decimal point, as 1.0.
    EXPECT_EQ(written("adducts_four.csv", 1),
              crlf_lines({kHeader, row(1, kRespect, "C9H11NO2", "1.0", "H"),
                          row(2, "HMDB0000122", "C6H12O6", "1.0", "H"),
                          row(3, kRespect, "C9H11NO2", "1.0", "Na"),
                          row(4, "HMDB0000122", "C6H12O6", "1.0", "Na"),
                          row(5, kRespect, "C9H11NO2", "1.0", "NH4"),
                          row(6, "HMDB0000122", "C6H12O6", "1.0", "NH4"),
                          row(7, kRespect, "C9H11NO2", "1.0", "[M-H"),
                          row(8, "HMDB0000122", "C6H12O6", "1.0", "[M-H")}));
    // [M]+, M and +M] all cut to an empty Adduct: the second and third blocks repeat the first.
    EXPECT_EQ(written("adducts_empty_cuts.csv", 0.005),
              crlf_lines({kHeader, row(1, kRespect, "C9H11NO2", "0.005", ""),
                          row(2, "HMDB0000122", "C6H12O6", "0.005", ""),
                          row(3, kRespect, "C9H11NO2", "0.005", "[M-H"),
                          row(4, "HMDB0000122", "C6H12O6", "0.005", "[M-H")}));
}

TEST(MasterViewMethod, RepeatedAdductBlockIsDroppedWhole) {
    TempDir dir;
    const std::string h = dir.write("h.csv", "name\n[M+H]+\n");
    const DataTable once = masterview_table(fixture_lists(), read_adducts(h), 0.01);
    const DataTable twice =
        masterview_table(fixture_lists(), read_adducts(fixture("adducts_h_twice.csv")), 0.01);
    // The second [M+H]+ would only repeat the first block, so its rows are left out and the CSV
    // equals the one built from a single [M+H]+.
    EXPECT_EQ(twice.rows(), 2u);
    EXPECT_EQ(format_csv(twice), format_csv(once));
}

TEST(MasterViewMethod, ProgressOfEachAdduct) {
    std::vector<int> seen;
    masterview_table(fixture_lists(), read_adducts(fixture("adducts_four.csv")), 0.01,
                     [&seen](int v) { seen.push_back(v); });
    // After adduct k of 4 the callback gets k times 25 and then 95, giving 25, 95, 50, 95 and so
    // on, up to 100, 95.
    EXPECT_EQ(seen, (std::vector<int>{25, 95, 50, 95, 75, 95, 100, 95}));
}

TEST(MasterViewMethod, ListsArePairedByPositionAfterSkippingEmptyCells) {
    // Accession and formula each missing on a different row: the lists pair A with F1, B with F2.
    const DataTable library =
        DataTable::from_columns({"ACCESSION", "CH$FORMULA", "PK$PEAK_m/z"},
                                {Column::texts({Value{std::string("A")}, Value{},
                                                Value{std::string("B")}, Value{std::string("")}}),
                                 Column::texts({Value{std::string("")}, Value{std::string("F1")},
                                                Value{std::string("F2")}, Value{}}),
                                 Column::floats({1, 2, 3, 4})});
    const TargetLists lists = target_lists(&library);
    // Empty strings and missing cells are skipped in each column on its own, so only A and B and
    // only F1 and F2 remain.
    EXPECT_EQ(lists.accessions, (std::vector<Value>{std::string("A"), std::string("B")}));
    EXPECT_EQ(lists.formulas, (std::vector<Value>{std::string("F1"), std::string("F2")}));
}

TEST(MasterViewMethod, LibraryThatCannotBePaired) {
    const auto text = [](std::vector<const char*> cells) {
        std::vector<Value> v;
        for (const char* c : cells)
            v.push_back(c ? Value{std::string(c)} : Value{});
        return Column::texts(std::move(v));
    };
    // Filled cells are counted per column, so 3 accessions against 2 formulas fails even though
    // the first two rows repeat A.
    const DataTable uneven = DataTable::from_columns(
        {"ACCESSION", "CH$FORMULA"}, {text({"A", "A", "B"}), text({"F1", nullptr, "F2"})});
    const DataTable no_formula = DataTable::from_columns({"ACCESSION"}, {text({"A"})});
    const struct {
        const DataTable* library;
        const char* text;
    } cases[] = {
        {&uneven,
         "The database in use has 3 filled \"ACCESSION\" cells but 2 filled \"CH$FORMULA\" cells, "
         "so accessions and formulas cannot be paired. Please fill both columns on the same rows, "
         "or choose another database."},
        {&no_formula,
         "The database in use has no \"CH$FORMULA\" column. Please choose a built-in database or "
         "import a library with \"ACCESSION\" and \"CH$FORMULA\" columns."},
        {nullptr,
         "No database is available!! please choose a built-in database or import yours.. See the "
         "documentation file.!!"},
    };
    for (const auto& c : cases) {
        try {
            // A library without CH$FORMULA and a null pointer also fail, and all three cases carry
            // the title Erorr.7.
            target_lists(c.library);
            ADD_FAILURE() << c.text;
        } catch (const MethodError& e) {
            EXPECT_EQ(e.title(), "Erorr.7");
            EXPECT_EQ(e.text(), c.text);
        }
    }
}

TEST(MasterViewMethod, AdductsFileFailures) {
    const char* const guide =
        " Please import a CSV file whose \"name\" column holds one adduct per row, such as "
        "[M+H]+.";
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"", "Please Enter the Adducts file."},
        {fixture("no_such_file.csv"), "Please Enter the Adducts file."},
        {fixture("adducts_no_name.csv"),
         std::string("The Adducts file has no \"name\" column.") + guide},
        {fixture("adducts_no_rows.csv"), std::string("The Adducts file holds no adduct.") + guide},
        {fixture("adducts_empty_name.csv"),
         "Data row 2 of the Adducts file has an empty name. Please give every row an adduct, such "
         "as [M+H]+."},
    };
    // An empty path and a missing file share one message, while the three content errors each add
    // their own guidance.
    for (const auto& c : cases) {
        try {
            read_adducts(c.path);
            ADD_FAILURE() << c.path;
        } catch (const MethodError& e) {
            EXPECT_EQ(e.title(), "Error.13") << c.path;
            EXPECT_EQ(e.text(), c.text) << c.path;
        }
    }
}

TEST(MasterViewMethod, WidthEntry) {
    const struct {
        const char* text;
        double width;
    } good[] = {{"0.010", 0.01}, {"1", 1.0}, {" 0.02 ", 0.02}, {"1e-2", 0.01}};
    // Surrounding spaces are trimmed and exponent notation is accepted, so 0.010 and 1e-2 both
    // give 0.01.
    for (const auto& c : good)
        EXPECT_EQ(read_width(c.text), c.width) << c.text;

    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"Example: 0.01", "You did not enter the width (Da)"},
        {"", "You did not enter the width (Da)"},
        {"   ", "You did not enter the width (Da)"},
        {"abc",
         "The width (Da) \"abc\" is not a number. Please enter the width in Da as a number, such "
         "as 0.01"},
        {"0,01",
         "The width (Da) \"0,01\" is not a number. Please enter the width in Da as a number, such "
         "as 0.01"},
        {"inf",
         "The width (Da) \"inf\" is not a number. Please enter the width in Da as a number, such "
         "as 0.01"},
    };
    // Placeholder, empty and blank texts count as no width, while a comma decimal and inf are
    // rejected as not a number.
    for (const auto& c : bad) {
        try {
            read_width(c.text);
            ADD_FAILURE() << c.text;
        } catch (const MethodError& e) {
            EXPECT_EQ(e.title(), "Erorr.8") << c.text;
            EXPECT_EQ(e.text(), c.message) << c.text;
        }
    }
}

TEST(MasterViewMethod, NoOutputFolderWritesNothing) {
    // A single adduct is given directly here, without reading a file.
    const DataTable t = masterview_table(fixture_lists(), {"[M+H]+"}, 0.01);
    try {
        // An empty folder name is refused with Error.9, whose text says the file was not written.
        write_masterview(t, "");
        ADD_FAILURE();
    } catch (const MethodError& e) {
        EXPECT_EQ(e.title(), "Error.9");
        EXPECT_EQ(e.text(),
                  "No output folder is set, so \"MasterView.csv\" was not written. Please start "
                  "the software again and choose an output folder.");
    }
}

}  // namespace
}  // namespace kelva::methods::masterview
