#include "library/text_records.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/atomic_file.hpp"
#include "table/number_text.hpp"
#include "table/ops.hpp"
#include "table/utf8.hpp"
#include "table/workbook.hpp"

namespace kelva::library::text {

namespace {

// The four identity columns, forward filled over the rows of each record.
const std::vector<std::string> kIdentityKeys = {"CH$FORMULA", "ACCESSION", "CH$EXACT_MASS",
                                                "CH$NAME"};
constexpr const char* kPeakMz = "PK$PEAK_m/z";
constexpr const char* kPeakInt = "PK$PEAK_int";
constexpr const char* kPeakRelInt = "PK$PEAK_rel_int";
constexpr const char* kPeakIntRel = "PK$PEAK_int_rel";
constexpr const char* kPeakKey = "PK$PEAK";
constexpr const char* kEndKey = "//";

// Byte length of the white-space character that starts at s[i] (0 if there is none). White
// space is the Unicode White_Space set: ASCII blanks and controls 9-13 and 28-31, U+0085, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t space_length(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c == ' ' || (c >= 9 && c <= 13) || (c >= 28 && c <= 31))
        return 1;
    if (c == 0xC2 && i + 1 < s.size() && (b(i + 1) == 0x85 || b(i + 1) == 0xA0))
        return 2;
    if (i + 2 < s.size()) {
        unsigned char c1 = b(i + 1), c2 = b(i + 2);
        if (c == 0xE1 && c1 == 0x9A && c2 == 0x80)
            return 3;  // U+1680
        if (c == 0xE2 && c1 == 0x80 &&
            ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
            return 3;  // U+2000-U+200A, U+2028, U+2029, U+202F
        if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F)
            return 3;  // U+205F
        if (c == 0xE3 && c1 == 0x80 && c2 == 0x80)
            return 3;  // U+3000
    }
    return 0;
}

// Pieces of a line split at runs of white space, leading and trailing white space ignored.
std::vector<std::string_view> split_blank(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n = space_length(s, i);
        if (n > 0) {
            i += n;
            continue;
        }
        std::size_t start = i;
        while (i < s.size() && space_length(s, i) == 0)
            ++i;
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The key of a line: the text before the first ": ", or the whole line.
std::string_view key_of(std::string_view line) {
    auto p = line.find(": ");
    return p == std::string_view::npos ? line : line.substr(0, p);
}

// Text of a line between the first and the second ": " (or the end of the line); whether the
// line holds a ": " at all.
bool second_piece(std::string_view line, std::string_view& value) {
    auto p = line.find(": ");
    if (p == std::string_view::npos)
        return false;
    auto rest = line.substr(p + 2);
    auto q = rest.find(": ");
    value = q == std::string_view::npos ? rest : rest.substr(0, q);
    return true;
}

bool contains_key(const std::vector<std::string>& keys, std::string_view k) {
    return std::find(keys.begin(), keys.end(), k) != keys.end();
}

}  // namespace

std::string decode_utf8_lenient(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0, n = bytes.size();
    if (n >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < n) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        std::size_t reach = 0;
        const std::size_t len = utf8_length(bytes, i, &reach);
        // A broken sequence is left out as far as it went (its lead and the continuation bytes
        // that fitted); decoding goes on at the first byte that did not fit.
        if (len > 0)
            out.append(bytes.substr(i, len));
        i += reach;
    }
    return out;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\n' && c != '\r')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

namespace {

// A record file's lines, read as UTF-8 without the bytes that do not decode. Throws BuildError
// naming the file if it cannot be read.
std::vector<std::string> read_record_lines(const std::string& path) {
    std::string bytes;
    try {
        bytes = read_text_file(path);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw BuildError(path + ": the record file cannot be read (" + e.what() + ")");
    }
    return split_lines(decode_utf8_lenient(bytes));
}

}  // namespace

std::vector<std::string> readFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const auto& p : paths) {
        std::error_code ec;
        if (!p.empty() && std::filesystem::is_regular_file(p, ec))
            files.push_back(p);
    }
    // std::string compares its chars as unsigned bytes, i.e. by code point for UTF-8 text.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<SkippedPath> skipped_paths(const std::vector<std::string>& paths) {
    std::vector<SkippedPath> skipped;
    for (const auto& p : paths) {
        std::error_code ec;
        const auto st = p.empty() ? std::filesystem::file_status{} : std::filesystem::status(p, ec);
        if (std::filesystem::is_regular_file(st))
            continue;
        const char* reason = !std::filesystem::exists(st)        ? "no such file"
                             : std::filesystem::is_directory(st) ? "it is a folder"
                                                                 : "not a regular file";
        skipped.push_back({p, reason});
    }
    return skipped;
}

namespace {

// The keys of the first record file (see createHeader).
Header header_of(const std::string& first_file) {
    Header h;
    std::unordered_set<std::string> seen;
    // Each key is a column: more than a sheet holds is refused as soon as seen.
    auto add = [&](std::string_view key) {
        if (!seen.emplace(key).second)
            return;
        h.keys.emplace_back(key);
        if (h.keys.size() > kMaxSheetColumns)
            throw BuildError(first_file +
                             ": the record file has more keys than the 16,384 columns one "
                             "workbook sheet holds.");
    };
    for (const auto& line : read_record_lines(first_file)) {
        std::string_view key = key_of(line);
        if (seen.contains(std::string(key)))
            continue;
        if (key == kPeakKey) {
            for (const char* k : {kPeakMz, kPeakInt, kPeakRelInt})
                add(k);
            h.has_peak_list = true;
            break;
        }
        add(key);
    }
    return h;
}

}  // namespace

Header createHeader(const std::string& first_file) {
    try {
        return header_of(first_file);
    } catch (const std::bad_alloc&) {
        throw BuildError("not enough memory to read " + first_file);
    }
}

namespace {

using ValueLists = std::vector<std::vector<Value>>;

// One value list per header key, filled from a record's lines in order: a key line of a header
// key adds its value to that key's list; every other line but "PK$PEAK" and "//" is a peak
// candidate, and a candidate of three or more white-space separated pieces adds them to the
// three peak lists.
ValueLists value_lists(const std::vector<std::string>& lines,
                       const std::vector<std::string>& header) {
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < header.size(); ++i)
        index.emplace(header[i], i);
    auto col = [&](const char* name) -> std::size_t {
        auto it = index.find(name);
        if (it == index.end())
            throw BuildError(std::string("the header keys have no column \"") + name + "\"");
        return it->second;
    };
    const std::size_t mz = col(kPeakMz), in = col(kPeakInt), rel = col(kPeakRelInt);

    ValueLists lists(header.size());
    std::vector<std::string_view> candidates;
    for (const auto& line : lines) {
        std::string_view key = key_of(line);
        if (key == kPeakKey)
            continue;
        std::string_view value;
        if (auto it = index.find(key); it != index.end() && second_piece(line, value)) {
            lists[it->second].emplace_back(std::string(value));
            continue;
        }
        if (key == kEndKey)
            continue;
        candidates.push_back(key);
    }
    for (std::string_view c : candidates) {
        auto pieces = split_blank(c);
        if (pieces.size() < 3)
            continue;
        lists[mz].emplace_back(std::string(pieces[0]));
        lists[in].emplace_back(std::string(pieces[1]));
        lists[rel].emplace_back(std::string(pieces[2]));
    }
    return lists;
}

// The record table of the value lists: shorter lists padded with empty cells, then the identity
// columns among the header keys forward filled.
DataTable record_table(const std::vector<std::string>& header, ValueLists lists) {
    std::size_t rows = 0;
    for (const auto& l : lists)
        rows = std::max(rows, l.size());
    std::vector<Column> columns;
    columns.reserve(lists.size());
    for (auto& l : lists) {
        l.resize(rows);
        columns.push_back(Column::texts(std::move(l)));
    }
    DataTable t = DataTable::from_columns(header, std::move(columns));
    std::vector<std::string> fill;
    for (const auto& k : kIdentityKeys)
        if (contains_key(header, k))
            fill.push_back(k);
    return forward_fill(t, fill);
}

}  // namespace

DataTable splitFile(const std::string& file, const std::vector<std::string>& header) {
    try {
        return record_table(header, value_lists(read_record_lines(file), header));
    } catch (const std::bad_alloc&) {
        throw BuildError("not enough memory to read " + file);
    } catch (const BuildError& e) {
        std::string m = e.what();
        if (m.rfind(file, 0) == 0)
            throw;
        throw BuildError(file + ": " + m);
    }
}

DataTable fileFormat(const std::vector<std::string>& paths) {
    auto files = readFiles(paths);
    if (files.empty())
        throw BuildError(
            "No record file: none of the picked paths names an existing file. Pick the record "
            "files first.");
    const std::string& first = files.front();
    Header h = createHeader(first);
    if (!h.has_peak_list)
        throw BuildError(first +
                         ": the first record file has no \"PK$PEAK\" line, so its keys give no "
                         "peak columns.");
    for (const auto& k : kIdentityKeys)
        if (!contains_key(h.keys, k))
            throw BuildError(first + ": the first record file has no \"" + k +
                             "\" line before its \"PK$PEAK\" line.");

    std::vector<DataTable> parts;
    parts.reserve(files.size());
    for (const auto& f : files)
        parts.push_back(splitFile(f, h.keys));
    DataTable all = append_all(parts);
    parts.clear();
    return drop_empty_rows(to_numeric(all), kPeakMz);
}

DataTable add_relative_intensity(const DataTable& t) {
    if (!t.has("ACCESSION") || !t.has(kPeakRelInt))
        throw BuildError(std::string("the library has no \"ACCESSION\" or no \"") + kPeakRelInt +
                         "\" column");
    const Column& acc = t.column("ACCESSION");
    const Column& rel = t.column(kPeakRelInt);
    const std::size_t n = t.rows();
    std::vector<std::string> keys(n);
    std::unordered_map<std::string, double> highest;
    for (std::size_t r = 0; r < n; ++r) {
        if (acc.empty_at(r))
            continue;
        keys[r] = value_text(acc.at(r));
        auto v = rel.number_at(r);
        if (!v || std::isnan(*v))
            continue;
        auto [it, fresh] = highest.emplace(keys[r], *v);
        if (!fresh)
            it->second = std::max(it->second, *v);
    }
    std::vector<double> out(n, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t r = 0; r < n; ++r) {
        if (acc.empty_at(r))
            continue;
        auto v = rel.number_at(r);
        auto it = highest.find(keys[r]);
        if (!v || it == highest.end() || !(it->second > 0))
            continue;
        out[r] = *v / it->second * 100.0;
    }
    DataTable result = t;
    result.set_column(kPeakIntRel, Column::floats(std::move(out)));
    return result;
}

}  // namespace kelva::library::text
