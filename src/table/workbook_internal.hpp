// Pieces shared by the workbook readers (not part of the table interface).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/data_table.hpp"
#include "table/row_progress.hpp"

namespace kelva::workbook_detail {

// Bounds on what one read may build, against files made to exhaust memory: the cells of the
// table (rows times columns, empty ones included) and the entries of the shared-string table.
// Adjustable for tests and fuzzing; the defaults are far above any table of this program.
// Also how large a part of an .xlsx package must be (inflated) to be inflated on a thread of
// its own, in pieces of pipeline_chunk bytes, while the caller parses what is ready.
struct ReadLimits {
    std::uint64_t max_cells = std::uint64_t(1) << 27;           // 134 million
    std::uint64_t max_shared_strings = std::uint64_t(1) << 25;  // 33 million
    std::uint64_t pipeline_from = std::uint64_t(4) << 20;       // 4 MiB
    std::size_t pipeline_chunk = std::size_t(1) << 20;          // 1 MiB
    // How long the .xls reader program may take before the file counts as damaged, and how much
    // output it may give.
    std::chrono::milliseconds xls_time_limit{60000};
    std::uint64_t xls_max_output = std::uint64_t(1) << 30;  // 1 GiB
};
ReadLimits read_limits();
void set_read_limits(const ReadLimits& limits);

// How many parts this process has inflated on a second thread so far.
std::uint64_t parts_inflated_aside();

// Throws the TableError of a workbook that cannot be read: "Cannot read the workbook "<name>":
// <what>".
[[noreturn]] void fail_reading(const std::string& name, const std::string& what);

// A text of a file as a message shows it: its first 60 characters, with "..." when it is longer.
// quoted() puts it in double quotes.
std::string excerpt(std::string_view s);
std::string quoted(std::string_view s);

// "A1"-style name of a cell (row and column counted from 0).
std::string cell_name(std::uint32_t row, std::uint32_t col);
std::string column_letters(std::uint32_t col);

// Builds a table from the cells of a sheet, given row by row and, within a row, from left to
// right. The first row holding any value gives the column names (leading empty rows are
// skipped); empty rows at the end are dropped, empty rows in between kept. A header cell with
// no value is named "Unnamed: N" (N = its column, counted from 0); repeated names get ".1",
// ".2", ... A cell with a value right of the last named column is an error naming the cell.
// The texts "inf" and "-inf" count as the numbers they name, so that a column written with
// infinities reads back as a numeric column. `progress`, when given, hears of the data rows
// stored so far.
class SheetBuilder {
  public:
    explicit SheetBuilder(std::string file, const RowProgress& progress = {});
    ~SheetBuilder();
    SheetBuilder(const SheetBuilder&) = delete;
    SheetBuilder& operator=(const SheetBuilder&) = delete;

    // Rows must come in increasing order, cells of a row in increasing column order.
    void begin_row(std::uint32_t row);
    // The sheet's own count of rows, header included (a hint for reserving room).
    void expect_rows(std::size_t rows) { expected_rows_ = rows; }
    void cell(std::uint32_t col, Value v);
    // The same for one kind of value, without building a Value. A NaN double and an empty
    // text are empty cells. cell_text copies the text; cell_text_ref keeps only a view of it,
    // which must stay valid until the row ends (texts of a shared-string table).
    void cell_int(std::uint32_t col, std::int64_t v);
    void cell_double(std::uint32_t col, double v);
    // A number as a sheet stores it: a whole one that fits in 64 bits is an integer.
    void cell_number(std::uint32_t col, double v);
    void cell_text(std::uint32_t col, std::string_view s);
    void cell_text_ref(std::uint32_t col, std::string_view s);
    void end_row();
    std::uint32_t current_row() const { return row_; }

    DataTable finish();

    [[noreturn]] void fail(const std::string& what) const;

  private:
    struct ColumnBuilder;
    // One cell of the current row until the row is stored: a number, or a text that lies in
    // text_ (at `off`) or, for a view, at `ref`.
    struct PendingCell {
        enum class Kind : std::uint8_t { Int, Double, Text, TextRef } kind;
        std::uint32_t col;
        std::int64_t i = 0;
        double d = 0;
        std::size_t off = 0, len = 0;
        const char* ref = nullptr;
    };
    void accept(std::uint32_t col);
    std::string_view text_of(const PendingCell& c) const {
        return c.kind == PendingCell::Kind::TextRef ? std::string_view(c.ref, c.len)
                                                    : std::string_view(text_).substr(c.off, c.len);
    }
    void flush_row();
    void take_header();
    void store_row();

    std::string file_;
    std::uint32_t row_ = 0;
    bool in_row_ = false;
    bool have_header_ = false;
    bool have_row_ = false;
    std::int64_t last_col_ = -1;      // column of the last cell given in the current row
    std::vector<PendingCell> cells_;  // cells of the current row that hold a value
    std::string text_;                // the copied texts of those cells
    std::vector<std::string> names_;
    std::vector<ColumnBuilder> columns_;
    std::size_t rows_ = 0;           // data rows stored
    std::size_t pending_empty_ = 0;  // empty data rows not yet stored (dropped at the end)
    std::uint64_t max_cells_ = 0;
    std::size_t expected_rows_ = 0;
    table_detail::RowCounter progress_;
    std::size_t next_report_ = table_detail::RowCounter::kStep;  // rows_ of the next report
};

// The readers of the two formats; `name` stands for the file in messages.
DataTable read_xlsx_file(const std::string& path, const std::string& name,
                         const RowProgress& progress = {});
DataTable read_xlsx_memory(std::string_view bytes, const std::string& name,
                           const RowProgress& progress = {});
// An .xls workbook is read by the program kelva-xls-reader, started in a process of its own.
DataTable read_xls_file(const std::string& path, const std::string& name,
                        const RowProgress& progress = {});
// Where that program is: $KELVA_XLS_READER when set, else beside the running program.
std::string xls_reader_program();

// The sheet reading on its own, from the XML texts of a sheet and of a shared-string table
// (empty: none), without the zip container (for fuzzing the XML handling directly).
DataTable parse_sheet_xml(std::string_view sheet, std::string_view shared_strings,
                          const std::string& name);

// The inflated bytes of one part of an .xlsx package (for checks of what a writer produced).
std::string read_xlsx_part(const std::string& path, const std::string& part);

}  // namespace kelva::workbook_detail
