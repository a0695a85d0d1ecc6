/*
 * Checks the library file helpers: workbook_path joins an output folder and a name into a ".xlsx"
 * path and refuses an empty folder, and write_library writes a table that reads back unchanged.
 * write_library also refuses a table taller or wider than one workbook sheet, and then creates no
 * file at all.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "library/library_file.hpp"
#include "support/library_env.hpp"
#include "table/workbook.hpp"

namespace kelva::library {
namespace {

using test::build_error;
using test::TempDir;

// The folder is joined with "/" as it stands, so a drive-style folder keeps its form. An empty
// folder is an error, not a path relative to the current directory.
TEST(LibraryFile, WorkbookPathIsFolderNameAndXlsx) {
    EXPECT_EQ(workbook_path("/out", "Urine_lib"), "/out/Urine_lib.xlsx");
    EXPECT_EQ(workbook_path("C:/Users/lab", "ReSpect_pos"), "C:/Users/lab/ReSpect_pos.xlsx");
    EXPECT_EQ(build_error([] { workbook_path("", "Urine_lib"); }),
              "No output folder is set; start the program again and choose one.");
}

TEST(LibraryFile, WriteKeepsTheTableAndRefusesOneOverTheSheet) {
    TempDir d;
    const DataTable fits = DataTable::from_columns(
        {"ACCESSION", "PK$PEAK_m/z"},
        {Column::texts({std::string("A1"), std::string("A2")}), Column::floats({44.0495, 90.055})});
    // Round trip: the written workbook must read back with the same header and the same cells.
    write_library(fits, d.file("ok.xlsx"));
    const DataTable back = read_workbook(d.file("ok.xlsx"));
    EXPECT_EQ(back.names(), fits.names());
    ASSERT_EQ(back.rows(), 2u);
    EXPECT_EQ(back.cell(1, "ACCESSION"), Value(std::string("A2")));
    // Compared exactly, so the double must come back from the workbook with no rounding.
    EXPECT_EQ(as_double(back.cell(1, "PK$PEAK_m/z")), 90.055);

    const std::string big_path = d.file("big.xlsx");
    // kMaxSheetRows data rows plus the header is one row past a sheet, so the message reports
    // 1048576 rows against the 1048575 that fit under the header.
    const DataTable big =
        DataTable::from_columns({"x"}, {Column::floats(std::vector<double>(kMaxSheetRows, 1.0))});
    EXPECT_EQ(build_error([&] { write_library(big, big_path); }),
              big_path +
                  ": the library has 1048576 rows, more than the 1048575 that one workbook "
                  "sheet holds under its header. Build it from fewer record files.");
    // A refused table leaves no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(big_path));

    std::vector<std::string> names;
    std::vector<Column> columns;
    // 16385 columns is the first width the message calls more than one sheet holds.
    for (int c = 0; c < 16385; ++c) {
        names.push_back("c" + std::to_string(c));
        columns.push_back(Column::floats({1.0}));
    }
    const DataTable wide = DataTable::from_columns(names, std::move(columns));
    const std::string wide_path = d.file("wide.xlsx");
    EXPECT_EQ(build_error([&] { write_library(wide, wide_path); }),
              wide_path + ": the library has 16385 columns, more than one workbook sheet holds.");
    EXPECT_FALSE(std::filesystem::exists(wide_path));
}

}  // namespace
}  // namespace kelva::library
