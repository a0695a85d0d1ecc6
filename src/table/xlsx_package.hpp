// The structure of an .xlsx package: which part is the workbook (named by the package
// relationships, normally xl/workbook.xml), which is its first sheet and which its shared-string
// table (named by the workbook's relationships).
#pragma once

#include <string>

#include "table/xlsx_zip.hpp"
#include "table/xml_stream.hpp"

namespace kelva::workbook_detail {

struct SheetParts {
    std::string sheet;           // the first sheet in the workbook's order
    std::string shared_strings;  // empty: the workbook has none
};

// Errors (naming the file as `name`) when the package holds no workbook or no first sheet.
SheetParts find_first_sheet(Archive& za, const std::string& name);

// Streams one part of the package through the handler.
void parse_part(Archive& za, const std::string& name, const std::string& part, XmlHandler& h);

}  // namespace kelva::workbook_detail
