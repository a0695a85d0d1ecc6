// Reading a sheet whose part is inflated on a thread of its own while it is parsed (from a
// small size on, set for these tests): the values arrive whole and in order, and a failure on
// either side ends the read with an error naming the file (and leaves no thread behind).
// Inflating a part, on that thread or on the reading one: stored parts read as deflated ones do,
// and a part whose bytes disagree with what its zip entry records is damaged.
#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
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

// The sheet's entry in a package: its local header and its central-directory record.
struct SheetEntry {
    std::size_t local = 0;    // offset of "PK\3\4"
    std::size_t central = 0;  // offset of "PK\1\2"
};

SheetEntry find_sheet(const std::string& bytes) {
    const std::string sheet = "xl/worksheets/sheet1.xml";
    SheetEntry e;
    for (const auto& [header, name_at, where] :
         {std::tuple{std::string("PK\x03\x04"), 30, &e.local},
          std::tuple{std::string("PK\x01\x02"), 46, &e.central}}) {
        std::size_t found = 0;
        for (std::size_t at = bytes.find(header); at != std::string::npos;
             at = bytes.find(header, at + 1)) {
            if (bytes.compare(at + std::size_t(name_at), sheet.size(), sheet) == 0) {
                *where = at;
                ++found;
            }
        }
        EXPECT_EQ(found, 1u) << header;
    }
    return e;
}

std::uint32_t get32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A copy of the package at `from` with every part stored instead of deflated.
void store_uncompressed(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to);
    int err = 0;
    zip_t* za = zip_open(to.c_str(), 0, &err);
    ASSERT_NE(za, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        ASSERT_EQ(zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_STORE, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
}

// Both ways of inflating a part: on the reading thread, and aside (PipelineLimits).
template <class F>
void both_ways(F&& f) {
    f("on the reading thread");
    const PipelineLimits limits;
    f("aside");
}

TEST(WorkbookParts, StoredPartsReadAsDeflatedOnesDo) {
    test::TempDir dir;
    const DataTable t = large_table();
    write_workbook(t, dir.file("deflated.xlsx"));
    store_uncompressed(dir.file("deflated.xlsx"), dir.file("stored.xlsx"));
    {
        zip_stat_t st;
        int err = 0;
        zip_t* za = zip_open(dir.file("stored.xlsx").c_str(), ZIP_RDONLY, &err);
        ASSERT_NE(za, nullptr);
        ASSERT_EQ(zip_stat(za, "xl/worksheets/sheet1.xml", 0, &st), 0);
        zip_discard(za);
        ASSERT_EQ(st.comp_method, ZIP_CM_STORE);
    }
    both_ways([&](const char* how) {
        const DataTable back = read_workbook(dir.file("stored.xlsx"));
        ASSERT_EQ(back.rows(), t.rows()) << how;
        EXPECT_EQ(back.column("id").ints(), t.column("id").ints()) << how;
        EXPECT_EQ(back.column("text").to_values(), t.column("text").to_values()) << how;
    });
}

// The sheet we write is a standard deflated entry: libzip's own inflater (zlib), which checks the
// CRC-32, gives the same XML as our reader, over many pieces of the writer's pipe.
TEST(WorkbookParts, WrittenSheetIsAStandardDeflatedEntry) {
    test::TempDir dir;
    const std::size_t n = 30000;  // about 1.5 MB of sheet XML
    std::vector<std::int64_t> ids(n);
    std::vector<Value> texts(n);
    for (std::size_t i = 0; i < n; ++i) {
        ids[i] = std::int64_t(i * i);
        texts[i] = "name " + std::to_string(i % 977);
    }
    const DataTable t =
        DataTable::from_columns({"id", "name"}, {Column::integers(ids), Column::texts(texts)});
    const std::string path = dir.file("written.xlsx");
    write_workbook(t, path);

    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    ASSERT_NE(za, nullptr) << err;
    zip_stat_t st;
    ASSERT_EQ(zip_stat(za, "xl/worksheets/sheet1.xml", 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    std::string xml(st.size, '\0');
    zip_file_t* f = zip_fopen(za, "xl/worksheets/sheet1.xml", 0);
    ASSERT_NE(f, nullptr);
    const zip_int64_t got = zip_fread(f, xml.data(), xml.size());
    char extra = 0;
    EXPECT_EQ(zip_fread(f, &extra, 1), 0) << zip_error_strerror(zip_file_get_error(f));
    zip_fclose(f);
    zip_discard(za);
    ASSERT_EQ(got, zip_int64_t(st.size));
    EXPECT_GT(xml.size(), std::size_t(1) << 20);
    EXPECT_EQ(xml, workbook_detail::read_xlsx_part(path, "xl/worksheets/sheet1.xml"));
    EXPECT_EQ(xml.rfind("</sheetData></worksheet>"), xml.size() - 24);

    const DataTable back = read_workbook(path);
    EXPECT_EQ(back.column("id").ints(), t.column("id").ints());
    EXPECT_EQ(back.column("name").to_values(), t.column("name").to_values());
}

// A part whose bytes disagree with its entry; the change is made in both headers.
struct Damage {
    const char* what;
    bool stored;  // made to the stored copy of the package
    std::string reason;
    void (*apply)(std::string& bytes, std::size_t header, std::size_t crc_at);
};

TEST(WorkbookParts, PartsThatDisagreeWithTheirEntryAreDamaged) {
    test::TempDir dir;
    write_workbook(large_table(), dir.file("deflated.xlsx"));
    store_uncompressed(dir.file("deflated.xlsx"), dir.file("stored.xlsx"));
    // crc_at: where the header's CRC-32 lies; the compressed size follows it, then the size.
    const Damage cases[] = {
        {"wrong CRC-32", false, "CRC error",
         [](std::string& b, std::size_t h, std::size_t c) {
             put32(b, h + c, get32(b, h + c) ^ 1);
         }},
        {"wrong CRC-32 of a stored part", true, "CRC error",
         [](std::string& b, std::size_t h, std::size_t c) {
             put32(b, h + c, get32(b, h + c) ^ 1);
         }},
        {"compressed data cut short", false, "the compressed data ends early",
         [](std::string& b, std::size_t h, std::size_t c) {
             put32(b, h + c + 4, get32(b, h + c + 4) / 2);
         }},
        {"size recorded one byte short", false, "it inflates to more than its recorded size",
         [](std::string& b, std::size_t h, std::size_t c) {
             put32(b, h + c + 8, get32(b, h + c + 8) - 1);
         }},
        {"size recorded one byte long", false, "it inflates to less than its recorded size",
         [](std::string& b, std::size_t h, std::size_t c) {
             put32(b, h + c + 8, get32(b, h + c + 8) + 1);
         }},
        // First byte 0xFF: a final block of the reserved type 3.
        {"invalid block type", false, "invalid deflate block",
         [](std::string& b, std::size_t h, std::size_t c) {
             if (c != 14)
                 return;  // the data follows the local header only
             const std::size_t data = h + 30 +
                                      (std::uint8_t(b[h + 26]) | std::uint8_t(b[h + 27]) << 8) +
                                      (std::uint8_t(b[h + 28]) | std::uint8_t(b[h + 29]) << 8);
             b[data] = char(0xFF);
         }},
    };
    for (const Damage& d : cases) {
        std::string bytes = test::read_file(dir.file(d.stored ? "stored.xlsx" : "deflated.xlsx"));
        const SheetEntry e = find_sheet(bytes);
        d.apply(bytes, e.local, 14);
        d.apply(bytes, e.central, 16);
        const std::string path = dir.write("damaged.xlsx", bytes);
        both_ways([&](const char* how) {
            const std::string err = test::error_of([&] { read_workbook(path); });
            EXPECT_EQ(err, "Cannot read the workbook \"" + path +
                               "\": the part \"xl/worksheets/sheet1.xml\" is damaged (" + d.reason +
                               ")")
                << d.what << ", " << how;
        });
    }
}

}  // namespace
}  // namespace kelva
