// Reading a sheet whose part is inflated on a thread of its own while it is parsed (from a
// small size on, set for these tests): the values arrive whole and in order, and a failure on
// either side ends the read with an error naming the file (and leaves no thread behind).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/error_of.hpp"
#include "support/temp_dir.hpp"
#include "table/workbook.hpp"
#include "table/workbook_internal.hpp"

namespace kelva {
namespace {

// Read limits in force for one test: parts from 16 kB on are inflated aside, in pieces of 4 kB.
class PipelineLimits {
  public:
    explicit PipelineLimits(std::uint64_t max_cells = workbook_detail::ReadLimits{}.max_cells)
        : saved_(workbook_detail::read_limits()) {
        workbook_detail::ReadLimits limits;
        limits.max_cells = max_cells;
        limits.pipeline_from = 16384;
        limits.pipeline_chunk = 4096;
        workbook_detail::set_read_limits(limits);
    }
    ~PipelineLimits() { workbook_detail::set_read_limits(saved_); }

  private:
    workbook_detail::ReadLimits saved_;
};

// About 200 kB of sheet XML.
DataTable large_table() {
    const std::size_t n = 2000;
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
        std::size_t{100000});
    const PipelineLimits limits;
    const std::uint64_t aside = workbook_detail::parts_inflated_aside();
    const DataTable back = read_workbook(dir.file("large.xlsx"));
    EXPECT_EQ(workbook_detail::parts_inflated_aside(), aside + 1);  // the sheet, nothing else
    ASSERT_EQ(back.rows(), t.rows());
    EXPECT_EQ(back.column("id").ints(), t.column("id").ints());
    ASSERT_EQ(back.column("x").kind(), ColumnKind::Float);
    const auto& a = back.column("x").doubles();
    const auto& b = t.column("x").doubles();
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(std::isnan(b[i]) ? std::isnan(a[i]) : a[i] == b[i]) << "row " << i;
    }
    EXPECT_EQ(back.column("text").to_values(), t.column("text").to_values());
}

TEST(WorkbookLargeSheet, FailuresWhileInflatingOrParsingEndTheRead) {
    test::TempDir dir;
    write_workbook(large_table(), dir.file("large.xlsx"));

    // The parsing side fails part way: the 1001st data row (sheet row 1002) passes the bound.
    {
        const PipelineLimits limits(3000);
        const std::uint64_t aside = workbook_detail::parts_inflated_aside();
        const std::string bound = test::error_of([&] { read_workbook(dir.file("large.xlsx")); });
        EXPECT_EQ(workbook_detail::parts_inflated_aside(), aside + 1);
        EXPECT_NE(bound.find("too large"), std::string::npos) << bound;
        EXPECT_NE(bound.find("row 1002"), std::string::npos) << bound;
    }

    // The inflating side fails: the checksum recorded for the sheet does not match its bytes,
    // which shows once the whole sheet has been inflated (and parsed without fault).
    std::string bytes = test::read_file(dir.file("large.xlsx"));
    const std::string sheet = "xl/worksheets/sheet1.xml";
    for (const auto& [header, crc_at, name_at] : {std::tuple{std::string("PK\x01\x02"), 16, 46},
                                                  std::tuple{std::string("PK\x03\x04"), 14, 30}}) {
        std::size_t found = 0;
        for (std::size_t at = bytes.find(header); at != std::string::npos;
             at = bytes.find(header, at + 1)) {
            if (bytes.compare(at + name_at, sheet.size(), sheet) != 0)
                continue;
            bytes[at + crc_at] = char(bytes[at + crc_at] ^ 0x5A);
            ++found;
        }
        ASSERT_EQ(found, 1u) << header;
    }
    const std::string damaged = dir.write("damaged.xlsx", bytes);
    const PipelineLimits limits;
    const std::string err = test::error_of([&] { read_workbook(damaged); });
    EXPECT_NE(err.find(damaged), std::string::npos) << err;
    EXPECT_NE(err.find("the part \"xl/worksheets/sheet1.xml\" is damaged"), std::string::npos)
        << err;
}

}  // namespace
}  // namespace kelva
