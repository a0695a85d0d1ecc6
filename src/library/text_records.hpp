// The text-record library builder's core: ReSpect spectral records (MassBank record format, one
// record per file) turned into one library table, one row per peak. No user interface; the
// dialog in text_dialog.cpp drives it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "library/library_file.hpp"
#include "table/data_table.hpp"

namespace kelva::library::text {

// ---- reading record files ----

// UTF-8 text with every byte that is not part of a well-formed sequence left out, and a leading
// byte-order mark dropped.
std::string decode_utf8_lenient(std::string_view bytes);
// Lines of a text, any line ending (LF, CR LF, CR); no empty last line after a final line end.
std::vector<std::string> split_lines(std::string_view text);

// ---- the four steps of a build ----

// The paths that name existing regular files, sorted ascending by their bytes.
std::vector<std::string> readFiles(const std::vector<std::string>& paths);

// A path readFiles leaves out and why: "no such file", "it is a folder" or "not a regular file".
struct SkippedPath {
    std::string path;
    std::string reason;
};
// The paths readFiles leaves out, in the order given.
std::vector<SkippedPath> skipped_paths(const std::vector<std::string>& paths);

// The header keys (column names) from the first record file: each line's key (the text before
// the first ": ", or the whole line) in first-occurrence order, up to the "PK$PEAK" line, which
// adds "PK$PEAK_m/z", "PK$PEAK_int" and "PK$PEAK_rel_int" and ends the list.
struct Header {
    std::vector<std::string> keys;
    bool has_peak_list = false;  // the file had a "PK$PEAK" line
};
Header createHeader(const std::string& first_file);

// One record file as a table with the header keys as columns, all cells text: the values of each
// key in line order from the top row down, peaks in the three peak columns, shorter columns
// padded with empty cells, then the identity columns forward filled.
DataTable splitFile(const std::string& file, const std::vector<std::string>& header);

// The whole conversion: readFiles, createHeader from the first sorted file, splitFile for each,
// all record tables appended, numeric coercion, rows without "PK$PEAK_m/z" dropped. (That is the
// table it gives; it builds it in one pass, the records' cells going straight into the library's
// columns, without a table per record.)
// Throws BuildError when no path names an existing file, or the first file has no "PK$PEAK" line
// or lacks one of the identity keys before it.
DataTable fileFormat(const std::vector<std::string>& paths);

// Adds "PK$PEAK_int_rel": each row's "PK$PEAK_rel_int" in percent of the highest one among the
// rows of the same "ACCESSION". Rows with no accession, no number, or a record whose highest value
// is not above zero get an empty cell. The table must have both columns (else BuildError).
DataTable add_relative_intensity(const DataTable& t);

}  // namespace kelva::library::text
