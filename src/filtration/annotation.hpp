// The annotation of a Final Result: every metabolite's name, formula and biospecimen locations
// from its HMDB page, with the metabolite's averaged retention time, peak width and peak height,
// written as "Final Result HMDB.csv".
//
// The core below has no user interface; HMDB_Q at the end (hmdb_dialog.cpp) drives it for the
// workbench button "HMDB Query".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filtration/hmdb.hpp"
#include "shell/session.hpp"
#include "table/data_table.hpp"

namespace kelva::hmdb {

inline constexpr const char* kOutputName = "Final Result HMDB.csv";

// The Final Result columns the annotation reads, in this order.
extern const std::vector<std::string> kFinalResultColumns;
// The columns of the annotation table, in order.
extern const std::vector<std::string> kColumns;

// A metabolite ID split at its first "+": accession before it, adduct after it (later "+" signs
// stay in the adduct; an ID without "+" has an empty adduct).
struct SplitId {
    std::string accession;
    std::string adduct;

    bool operator==(const SplitId&) const = default;
};
SplitId split_id(std::string_view id);

// The Final Result workbook (format told by content, whatever the name ends in). Throws
// TableError naming the file when it cannot be read.
DataTable read_final_result(const std::string& path);

// The distinct texts of the "Metabolite ID" column in the order they first occur; empty cells
// are skipped.
std::vector<std::string> distinct_ids(const DataTable& final_result);

// Called with the number of the ID being looked up (from 1) and the number of IDs.
using LookupProgress = std::function<void(std::size_t k, std::size_t n)>;

// The annotation table of a Final Result: one HMDB lookup per distinct metabolite ID through
// `source`, then each annotation row once for each Final Result row of the same whole ID, with
// that row's three averages; rows grouped by the order the IDs first occur. Columns: kColumns.
// Throws TableError when a column of kFinalResultColumns is missing (before any lookup) and
// LookupError when a lookup fails.
DataTable annotate(const DataTable& final_result, PageSource& source,
                   const LookupProgress& progress = {});

// Writes the table as CSV to `path` (atomically).
void write_annotation(const DataTable& table, const std::string& path);

// ---- the workbench action ----

// "HMDB Query", with the pages from `source`: file picker, lookups, "Final Result HMDB.csv" in
// the working directory, then the HMDB box. Failures show "Error.23" (no readable workbook) or
// "Error.24" (anything later; nothing is written).
void HMDB_Q(Session& s, PageSource& source);
// The same with the pages from the web site at the base address in use.
void HMDB_Q(Session& s);

}  // namespace kelva::hmdb
