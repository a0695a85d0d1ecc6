// The escapes of spreadsheet texts: characters that XML cannot hold (control characters, CR)
// are written "_xHHHH_" (UTF-16 code units); "_x005F_" stands for a literal "_".
#pragma once

#include <string>

namespace kelva::workbook_detail {

// Undoes the escapes in place; returns s. A lone surrogate becomes U+FFFD.
std::string& unescape_xstring(std::string& s);

}  // namespace kelva::workbook_detail
