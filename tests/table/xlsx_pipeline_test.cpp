// Reading a large sheet, whose part is inflated on a thread of its own while it is parsed:
// the values arrive whole and in order, and a failure on either side ends the read with an
// error naming the file (and leaves no thread behind).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "table/workbook.hpp"
#include "table/workbook_internal.hpp"
#include "support/error_of.hpp"

namespace kelva {
namespace {

// About 12 MB of sheet XML: well above the size from which the part is inflated aside.
DataTable large_table() {
    const std::size_t n = 80000;
    std::vector<std::int64_t> ids(n);
    std::vector<double> xs(n);
    std::vector<Value> texts(n);
    for (std::size_t i = 0; i < n; ++i) {
        ids[i] = std::int64_t(i) * 1000003 - 40000000000;
        xs[i] = i % 11 == 0 ? std::nan("") : double(i) / 7.0;
        texts[i] = "text " + std::to_string(i) + std::string(i % 40, 'x');
    }
    return DataTable::from_columns(
        {"id", "x", "text"}, {Column::integers(ids), Column::floats(xs), Column::texts(texts)});
}

TEST(WorkbookLargeSheet, ReadsBackEveryValueInOrder) {
    test::TempDir dir;
    const DataTable t = large_table();
    write_workbook(t, dir.file("large.xlsx"));
    ASSERT_GT(
        workbook_detail::read_xlsx_part(dir.file("large.xlsx"), "xl/worksheets/sheet1.xml").size(),
        std::size_t{8} << 20);
    const DataTable back = read_workbook(dir.file("large.xlsx"));
    ASSERT_EQ(back.rows(), t.rows());
    EXPECT_EQ(back.column("id").ints(), t.column("id").ints());
    ASSERT_EQ(back.column("x").kind(), ColumnKind::Float);
    const auto& a = back.column("x").doubles();
    const auto& b = t.column("x").doubles();
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(std::isnan(b[i]) ? std::isnan(a[i]) : a[i] == b[i]) << "row " << i;
    }
    EXPECT_EQ(back.column("text").values(), t.column("text").values());
}

TEST(WorkbookLargeSheet, FailuresWhileInflatingOrParsingEndTheRead) {
    test::TempDir dir;
    write_workbook(large_table(), dir.file("large.xlsx"));

    // The parsing side fails part way: the 50001st data row (sheet row 50002) passes the bound.
    const auto saved = workbook_detail::read_limits();
    workbook_detail::set_read_limits({150000, saved.max_shared_strings});
    const std::string bound = test::error_of([&] { read_workbook(dir.file("large.xlsx")); });
    workbook_detail::set_read_limits(saved);
    EXPECT_NE(bound.find("too large"), std::string::npos) << bound;
    EXPECT_NE(bound.find("row 50002"), std::string::npos) << bound;

    // The inflating side fails: bytes in the middle of the compressed sheet are damaged.
    std::string bytes = test::read_file(dir.file("large.xlsx"));
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    const std::string damaged = dir.write("damaged.xlsx", bytes);
    const std::string err = test::error_of([&] { read_workbook(damaged); });
    EXPECT_NE(err.find(damaged), std::string::npos) << err;
}

}  // namespace
}  // namespace kelva
