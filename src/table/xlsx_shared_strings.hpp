// The shared-string table of an .xlsx workbook (xl/sharedStrings.xml), the one part held whole:
// one text per <si>, the runs of rich text joined, phonetic readings (<rPh>) left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table/xlsx_runs.hpp"
#include "table/xml_stream.hpp"

namespace kelva::workbook_detail {

class SharedStringsHandler : public XmlHandler {
  public:
    // `file` stands for the workbook in messages; more than read_limits().max_shared_strings
    // entries are an error.
    explicit SharedStringsHandler(std::string file);
    std::vector<std::string> strings;

    void start(std::string_view name, const XML_Char**) override;
    void end(std::string_view name) override;
    void text(const char* s, std::size_t n) override;

  private:
    [[noreturn]] void fail_too_long() const;

    std::string file_;
    std::uint64_t max_;
    bool in_si_ = false;
    RunText runs_;
    CellTextBound bound_;
    std::string buf_;
};

}  // namespace kelva::workbook_detail
