// Reader of the first worksheet of a legacy .xls workbook (BIFF in an OLE2 container), through
// FreeXL. Number cells become numbers (whole numbers integers); text cells text. FreeXL gives
// date and time cells as texts ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS"); they are kept
// as those texts.
#include <freexl.h>

#include <cmath>

#include "table/workbook_internal.hpp"

namespace kelva::workbook_detail {

namespace {

std::string freexl_message(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return "the file cannot be opened";
        case FREEXL_INSUFFICIENT_MEMORY:
            return "out of memory";
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return "it holds no workbook";
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
            return "it holds no worksheet";
        case FREEXL_CRAFTED_FILE:
            return "the file is damaged (or crafted)";
        default:
            return "the file is damaged or not an .xls workbook (FreeXL error " +
                   std::to_string(code) + ")";
    }
}

class Handle {
  public:
    Handle(const std::string& path, const std::string& name) {
        int rc = freexl_open(path.c_str(), &h_);
        if (rc != FREEXL_OK) {
            if (h_)
                freexl_close(h_);
            h_ = nullptr;
            fail_reading(name, freexl_message(rc));
        }
    }
    ~Handle() {
        if (h_)
            freexl_close(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const void* get() const { return h_; }

  private:
    const void* h_ = nullptr;
};

}  // namespace

DataTable read_xls_file(const std::string& path, const std::string& name) {
    Handle h(path, name);
    SheetBuilder out(name);
    int rc = freexl_select_active_worksheet(h.get(), 0);
    if (rc != FREEXL_OK)
        out.fail(freexl_message(rc));
    unsigned int rows = 0;
    unsigned short cols = 0;
    rc = freexl_worksheet_dimensions(h.get(), &rows, &cols);
    if (rc != FREEXL_OK)
        out.fail(freexl_message(rc));
    for (unsigned int r = 0; r < rows; ++r) {
        out.begin_row(r);
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(h.get(), r, c, &v);
            if (rc != FREEXL_OK) {
                out.fail("cell " + cell_name(r, c) + " cannot be read (" + freexl_message(rc) +
                         ")");
            }
            switch (v.type) {
                case FREEXL_CELL_INT:
                    out.cell(c, Value(std::int64_t(v.value.int_value)));
                    break;
                case FREEXL_CELL_DOUBLE:
                    out.cell_number(c, v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    out.cell(c,
                             v.value.text_value ? Value(std::string(v.value.text_value)) : Value{});
                    break;
                default:
                    break;  // empty
            }
        }
        out.end_row();
    }
    return out.finish();
}

}  // namespace kelva::workbook_detail
