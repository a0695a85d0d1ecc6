#include "library/text_records.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "library/record_reader.hpp"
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

namespace {

// Calls line(view) for each line of the text (LF, CR LF and a lone CR each end one; a last line
// without an end counts, an empty text has none).
template <class Line>
void for_each_line(std::string_view text, Line&& line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r')
            continue;
        line(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        line(text.substr(start));
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    for_each_line(text, [&](std::string_view l) { lines.emplace_back(l); });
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

namespace {

// The first three white-space separated pieces of a line (as split_blank gives them) and how
// many there are, counting at most three.
std::size_t first_three_pieces(std::string_view s, std::string_view (&out)[3]) {
    std::size_t count = 0, i = 0;
    while (i < s.size() && count < 3) {
        if (std::size_t n = space_length(s, i); n > 0) {
            i += n;
            continue;
        }
        const std::size_t start = i;
        while (i < s.size() && space_length(s, i) == 0)
            ++i;
        out[count++] = s.substr(start, i - start);
    }
    return count;
}

bool reads_as_number(std::string_view text) {
    std::int64_t i = 0;
    double d = 0.0;
    return parse_number_to(text, i, d) != NumberKind::None;
}

// The library's columns, built record by record in one pass: each record's rows go straight into
// one builder per header key. A record's rows are what splitFile gives (value lists padded, the
// identity columns forward filled), less the rows without a peak, which the library drops
// anyway: only a record's first rows hold peaks, so its rows stop at its last peak.
class LibraryBuilder {
  public:
    explicit LibraryBuilder(const std::vector<std::string>& header)
        : header_(header),
          columns_(header.size()),
          lists_(header.size()),
          text_bytes_(header.size(), 0),
          dropped_number_(header.size(), false),
          dropped_other_(header.size(), false),
          identity_(header.size(), false) {
        for (std::size_t i = 0; i < header.size(); ++i)
            index_.emplace(header_[i], i);
        for (const auto& k : kIdentityKeys)
            if (auto it = index_.find(k); it != index_.end())
                identity_[it->second] = true;
        mz_ = index_.at(kPeakMz);
        in_ = index_.at(kPeakInt);
        rel_ = index_.at(kPeakRelInt);
    }

    // Adds one record file's rows.
    void add(const std::string& file) {
        std::string_view bytes;
        try {
            bytes = reader_.read(file);
        } catch (const std::bad_alloc&) {
            throw BuildError("not enough memory to read " + file);
        } catch (const std::exception& e) {
            throw BuildError(file + ": the record file cannot be read (" + e.what() + ")");
        }
        try {
            add_lines(text_of(bytes));
        } catch (const std::bad_alloc&) {
            throw BuildError("not enough memory to read " + file);
        }
    }

    // Room for `total` records, judged from the first `added`.
    void reserve_for(std::size_t total, std::size_t added) {
        const auto scaled = [&](std::size_t x) { return x * total / added * 5 / 4 + 64; };
        for (std::size_t c = 0; c < columns_.size(); ++c)
            columns_[c].reserve(scaled(columns_[c].size()), scaled(text_bytes_[c]));
        labels_.reserve(scaled(labels_.size()));
    }

    // The library: numeric coercion, then the rows without "PK$PEAK_m/z" dropped.
    DataTable finish() {
        std::vector<Column> columns;
        columns.reserve(columns_.size());
        for (auto& b : columns_)
            columns.push_back(b.texts());
        DataTable t = DataTable::from_columns(header_, std::move(columns));
        t.set_labels(std::move(labels_));
        // Numeric coercion column by column (each text column replaced as soon as it is
        // coerced), as if the rows left out because they hold no peak were still there: a number
        // among their cells makes the column numeric, and a cell that is not an integer makes it
        // a Float column.
        for (std::size_t c = 0; c < t.cols(); ++c) {
            Column n = coerce_numeric(t.column(c));
            bool any = dropped_number_[c];
            for (std::size_t r = 0; r < n.size() && !any; ++r)
                any = !n.empty_at(r);
            if (!any)
                continue;
            if (dropped_other_[c] && n.kind() != ColumnKind::Float) {
                std::vector<double> d(n.size());
                for (std::size_t r = 0; r < n.size(); ++r)
                    d[r] = static_cast<double>(n.ints()[r]);
                n = Column::floats(std::move(d));
            } else if (n.size() == 0) {
                n = Column::integers({});
            }
            t.set_column(header_[c], std::move(n));
        }
        // Rows whose "PK$PEAK_m/z" text does not read as a number lose it in a numeric column.
        if (unread_mz_ > 0 && t.column(mz_).is_numeric())
            t = drop_empty_rows(t, kPeakMz);
        return t;
    }

  private:
    // The record's text: its bytes as they are when they are UTF-8 already, else decoded.
    std::string_view text_of(std::string_view bytes) {
        if (bytes.substr(0, 3) != "\xEF\xBB\xBF" &&
            invalid_utf8_at(bytes) == std::string_view::npos)
            return bytes;
        decoded_ = decode_utf8_lenient(bytes);
        return decoded_;
    }

    void split(std::string_view text) {
        lines_.clear();
        for_each_line(text, [&](std::string_view l) { lines_.push_back(l); });
    }

    // The value lists of value_lists, as views into the record's text.
    void add_lines(std::string_view text) {
        split(text);
        for (auto& l : lists_)
            l.clear();
        candidates_.clear();
        for (std::string_view line : lines_) {
            const std::string_view key = key_of(line);
            if (key == kPeakKey)
                continue;
            std::string_view value;
            if (auto it = index_.find(key); it != index_.end() && second_piece(line, value)) {
                lists_[it->second].push_back(value);
                continue;
            }
            if (key == kEndKey)
                continue;
            candidates_.push_back(key);
        }
        for (std::string_view c : candidates_) {
            std::string_view pieces[3];
            if (first_three_pieces(c, pieces) < 3)
                continue;
            lists_[mz_].push_back(pieces[0]);
            lists_[in_].push_back(pieces[1]);
            lists_[rel_].push_back(pieces[2]);
        }
        add_rows();
    }

    // The cell of row r of a key's padded, forward-filled list; nullopt for an empty cell.
    std::optional<std::string_view> cell(std::size_t col, std::size_t r) const {
        const auto& l = lists_[col];
        if (r < l.size())
            return l[r];
        if (identity_[col] && !l.empty())
            return l.back();
        return std::nullopt;
    }

    void add_rows() {
        std::size_t rows = 0;
        for (const auto& l : lists_)
            rows = std::max(rows, l.size());
        const std::size_t peaks = lists_[mz_].size();
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            ColumnBuilder& b = columns_[c];
            const auto& l = lists_[c];
            const std::size_t given = std::min(l.size(), peaks);
            for (std::size_t r = 0; r < given; ++r) {
                b.push_text(l[r]);
                text_bytes_[c] += l[r].size();
            }
            if (given < peaks) {
                if (identity_[c] && !l.empty()) {
                    for (std::size_t r = given; r < peaks; ++r)
                        b.push_text(l.back());
                    text_bytes_[c] += (peaks - given) * l.back().size();
                } else {
                    b.push_empty(peaks - given);
                }
            }
            // The rows past the last peak are dropped, but their cells still count in the
            // numeric coercion (see finish).
            for (std::size_t r = peaks; r < rows; ++r) {
                if (dropped_number_[c] && dropped_other_[c])
                    break;
                const auto v = cell(c, r);
                if (!v) {
                    dropped_other_[c] = true;
                    break;
                }
                std::int64_t i = 0;
                double d = 0.0;
                const NumberKind k = parse_number_to(*v, i, d);
                dropped_number_[c] = dropped_number_[c] || k != NumberKind::None;
                dropped_other_[c] = dropped_other_[c] || k != NumberKind::Integer;
            }
        }
        for (std::size_t r = 0; r < peaks; ++r) {
            labels_.push_back(static_cast<std::int64_t>(r));
            if (!reads_as_number(lists_[mz_][r]))
                ++unread_mz_;
        }
    }

    const std::vector<std::string>& header_;
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<ColumnBuilder> columns_;
    std::vector<std::int64_t> labels_;
    std::size_t mz_ = 0, in_ = 0, rel_ = 0;
    std::size_t unread_mz_ = 0;  // kept rows whose m/z text is not a number

    // Reused from record to record.
    RecordReader reader_;
    std::string decoded_;
    std::vector<std::string_view> lines_;
    std::vector<std::vector<std::string_view>> lists_;
    std::vector<std::string_view> candidates_;
    std::vector<std::size_t> text_bytes_;  // bytes of text each column holds
    std::vector<bool> dropped_number_;     // a cell of a left-out row reads as a number
    std::vector<bool> dropped_other_;      // one is empty or does not read as an integer
    std::vector<bool> identity_;
};

}  // namespace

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

    LibraryBuilder library(h.keys);
    // After a sample of the records, the columns ask for the room all records will take (with
    // a margin), so that they do not grow by copying themselves over and over.
    const std::size_t sample = std::max<std::size_t>(16, files.size() / 64);
    for (std::size_t k = 0; k < files.size(); ++k) {
        library.add(files[k]);
        if (k + 1 == sample && files.size() > sample)
            library.reserve_for(files.size(), sample);
    }
    return library.finish();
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
