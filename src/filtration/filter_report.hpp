// The filter report: why each metabolite is in the Final Result or not. One self-contained HTML
// page (inline style and pictures, no scripts, nothing fetched) written beside "Final Result":
// the limits, the rows kept and dropped per transition level, the metabolites kept, dropped and
// without parent, and per metabolite its rows with the tests each failed and a small plot of the
// rows' retention times against the parent's.
//
// The page holds no date or anything else of the moment: equal inputs give equal bytes.
#pragma once

#include <string>
#include <string_view>

#include "filtration/parent_filter.hpp"

namespace kelva::filtration {

inline constexpr const char* kFilterReportName = "Final Result report.html";

// `text` for HTML text and attribute values: & < > " ' as character references, control
// characters other than tab and line breaks as U+FFFD.
std::string html_escaped(std::string_view text);

// The page for the outcome of one run with these limits.
std::string report_html(const FilterOutcome& outcome, const Limits& limits);

// Writes the page to `path` in one step. FilterError naming the file when it cannot be written.
void write_filter_report_file(const FilterOutcome& outcome, const Limits& limits,
                              const std::string& path);

// The same to `dir`/"Final Result report.html"; returns that path.
std::string write_filter_report(const FilterOutcome& outcome, const Limits& limits,
                                const std::string& dir);

}  // namespace kelva::filtration
