// The XML of one worksheet (<sheetData>, its <row>s and their <c>ells) turned into cells of a
// SheetBuilder as it streams past.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table/workbook_internal.hpp"
#include "table/xlsx_runs.hpp"
#include "table/xml_stream.hpp"

namespace kelva::workbook_detail {

// Cell values by the cell's t attribute:
//   n (or no type)  number; a whole number that fits in 64 bits becomes an integer, so that a
//                   column of whole numbers is an integer column; "nan" an empty cell.
//   s               shared string; inlineStr: the text of <is>; str: the cached text of a formula.
//   b               the text "TRUE" or "FALSE" (as the spreadsheet shows it; kept as text so
//                   that it never takes part in arithmetic by accident).
//   e               error values (#DIV/0!, #N/A, ...) read as empty, like a not-available marker.
//   d               an ISO 8601 date text, kept as text.
// Formula cells give their cached value (<f> is ignored). Numbers shown as dates stay the
// numbers they are (serial day numbers); the reader does not look at number formats.
class SheetHandler : public XmlHandler {
  public:
    // `shared` is the workbook's shared-string table; it must outlive the handler.
    SheetHandler(SheetBuilder& out, const std::vector<std::string>& shared)
        : out_(out), shared_(shared) {}

    void start(std::string_view name, const XML_Char** atts) override;
    void end(std::string_view name) override;
    void text(const char* s, std::size_t n) override;

  private:
    // The cell types of the t attribute; anything else is kept as text (Other).
    enum class Type { Number, Shared, InlineStr, Bool, Error, Other };

    void start_outside_data(std::string_view name, const XML_Char** atts);
    void start_in_cell(std::string_view name);
    void end_in_cell(std::string_view name);
    void start_row(const XML_Char** atts);
    void start_cell(const XML_Char** atts);
    std::uint32_t parse_ref(std::string_view ref);
    void put_value();
    void put_number();
    void put_shared();
    void put_bool();
    std::string where() const { return cell_name(row_, col_); }
    [[noreturn]] void fail_too_long() const;
    void put_text(std::string_view s);

    SheetBuilder& out_;
    const std::vector<std::string>& shared_;
    bool in_data_ = false, in_row_ = false, in_cell_ = false;
    bool in_v_ = false, in_is_ = false, has_v_ = false, has_is_ = false;
    RunText runs_;
    CellTextBound v_bound_, is_bound_;
    bool have_row_ = false;
    std::uint32_t row_ = 0, col_ = 0, next_col_ = 0;
    Type type_ = Type::Number;
    std::string v_, is_;
};

}  // namespace kelva::workbook_detail
