// CSV and tab-separated text reading: a tokenizer over the whole text and column builders,
// large texts read in parallel stretches.
#include "table/csv.hpp"
#include "table/csv_internal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <new>
#include <thread>

#include "table/column_names.hpp"
#include "table/column_store.hpp"
#include "table/file_text.hpp"
#include "table/large_buffer.hpp"
#include "table/number_text.hpp"
#include "table/utf8.hpp"
#include "table/workbook.hpp"
#include "table/workbook_internal.hpp"

namespace kelva {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 1-based line number of a byte offset (LF, CR LF and a lone CR each end a line).
std::size_t line_at(std::string_view text, std::size_t off) {
    std::size_t line = 1;
    off = std::min(off, text.size());
    for (std::size_t i = 0; i < off; ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) {
            ++line;
        }
    }
    return line;
}

// ---- not-available markers ----

bool is_na_marker(std::string_view s) {
    if (s.empty())
        return true;
    if (s.size() > 8)
        return false;
    switch (s.front()) {
        case '#':
        case '-':
        case '1':
        case '<':
        case 'N':
        case 'n':
            break;
        default:
            return false;
    }
    static constexpr std::string_view kMarkers[] = {
        "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
        "<NA>", "N/A",      "NA",  "NULL",    "NaN",      "n/a",  "nan",  "null"};
    for (std::string_view m : kMarkers) {
        if (m == s)
            return true;
    }
    return false;
}

// ---- tokenizer and column builders ----

// The text of a column is kept as written: see column_store.hpp.

class Parser {
  public:
    Parser(std::string_view text, char sep, const std::string& name)
        : t_(text), sep_(sep), name_(name) {
        std::memset(stop_, 0, sizeof stop_);
        stop_[static_cast<unsigned char>(sep)] = true;
        stop_[static_cast<unsigned char>('\n')] = true;
        stop_[static_cast<unsigned char>('\r')] = true;
    }

    DataTable run(const csv_detail::ParallelLimits& limits, std::size_t* parts_read,
                  const RowProgress& progress);

  private:
    [[noreturn]] void fail_at(std::size_t off, const std::string& what) const {
        throw TableError("\"" + name_ + "\" line " + std::to_string(line_at(t_, off)) + ": " +
                         what);
    }

    // Skips blank lines (nothing but spaces and tabs); returns the start of the next record or
    // the end of the text.
    std::size_t skip_blank_lines(std::size_t p) const;

    // Parses the record starting at p, calling emit(field_index, text) for each field; the text
    // is valid only during the call. Returns the position after the record's line end.
    template <class Emit>
    std::size_t parse_record(std::size_t p, std::string& scratch, Emit&& emit) const;
    // The text of the quoted field that starts at p (scratch holds it when it must be rebuilt);
    // p moves past it.
    std::string_view quoted_field(std::size_t& p, std::string& scratch) const;

    // The rows of one stretch of the text, read by one thread.
    struct Chunk {
        std::size_t begin = 0;      // start of its first record
        std::size_t end = 0;        // records that start before this belong to the chunk
        std::size_t stop = 0;       // where its last record ended
        std::size_t est_rows = 0;   // room reserved in its columns
        std::size_t est_bytes = 0;  // text bytes the rows hold (for room in text columns)
        std::vector<ColumnStore> cols;
        std::vector<std::size_t> row_starts;
        std::exception_ptr error;
    };

    // The start of the first record after a byte-order mark and blank lines; checks that the
    // text is UTF-8 and holds a header.
    std::size_t header_start() const;
    // The names of the header record at p; p moves past it.
    std::vector<std::string> read_header(std::size_t& p) const;
    // The rows from p to the end, in one or more stretches.
    std::vector<Chunk> read_rows(std::size_t p, std::size_t ncols,
                                 const csv_detail::ParallelLimits& limits) const;
    std::size_t part_count(std::size_t data_begin, const csv_detail::ParallelLimits& limits) const;
    std::vector<Chunk> plan(std::size_t data_begin, std::size_t count) const;
    std::size_t count_lines(std::size_t begin, std::size_t end) const;
    // Reads the stretches on threads of their own; false when a record crossed a cut.
    bool parse_in_parallel(std::vector<Chunk>& chunks, std::size_t ncols) const;
    void parse_chunk(Chunk& ch, std::size_t ncols) const;
    // The columns of all stretches joined, each in the widest kind any stretch gave it.
    std::vector<Column> merge(std::vector<Chunk>& chunks, std::size_t ncols) const;
    Column merge_column(std::vector<Chunk>& chunks, std::size_t c) const;

    // Cell c of the chunk's records read so far, read again from the text (for a column that
    // turns out to hold text after numbers).
    void to_text(Chunk& ch, std::size_t c) const;

    void add(Chunk& ch, std::size_t c, std::string_view v) const;

    std::string_view t_;
    char sep_;
    const std::string& name_;
    bool stop_[256];
    table_detail::RowCounter* progress_ = nullptr;  // while run() reads

    // Position of the first separator or line-break byte at or after p (or n).
    std::size_t find_stop(const char* d, std::size_t p, std::size_t n) const {
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t ones = 0x0101010101010101ULL;
            constexpr std::uint64_t highs = 0x8080808080808080ULL;
            const std::uint64_t sep = ones * static_cast<unsigned char>(sep_);
            constexpr std::uint64_t lf = ones * '\n';
            constexpr std::uint64_t cr = ones * '\r';
            auto zero_bytes = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
            while (p + 8 <= n) {
                std::uint64_t w;
                std::memcpy(&w, d + p, 8);
                // The lowest flagged byte is exact (only bytes above a match may be misflagged).
                const std::uint64_t hit =
                    zero_bytes(w ^ sep) | zero_bytes(w ^ lf) | zero_bytes(w ^ cr);
                if (hit)
                    return p + static_cast<std::size_t>(std::countr_zero(hit) >> 3);
                p += 8;
            }
        }
        while (p < n && !stop_[static_cast<unsigned char>(d[p])])
            ++p;
        return p;
    }
};

std::size_t Parser::skip_blank_lines(std::size_t p) const {
    const std::size_t n = t_.size();
    while (p < n) {
        std::size_t q = p;
        while (q < n && (t_[q] == ' ' || t_[q] == '\t') && t_[q] != sep_)
            ++q;
        if (q == n)
            return n;
        if (t_[q] == '\n') {
            p = q + 1;
        } else if (t_[q] == '\r') {
            p = q + 1;
            if (p < n && t_[p] == '\n')
                ++p;
        } else {
            return p;
        }
    }
    return p;
}

std::string_view Parser::quoted_field(std::size_t& p, std::string& scratch) const {
    const char* d = t_.data();
    const std::size_t n = t_.size();
    const std::size_t quote_at = p;
    const std::size_t start = p + 1;
    const void* q = std::memchr(d + start, '"', n - start);
    if (!q)
        fail_at(quote_at, "a quoted field is not closed before the end of the file");
    std::size_t qi = static_cast<std::size_t>(static_cast<const char*>(q) - d);
    if (qi + 1 == n || (d[qi + 1] != '"' && stop_[static_cast<unsigned char>(d[qi + 1])])) {
        p = qi + 1;
        return std::string_view(d + start, qi - start);
    }
    // Doubled quotes or text after the closing quote: rebuild the field's text.
    scratch.clear();
    p = start;
    for (;;) {
        q = std::memchr(d + p, '"', n - p);
        if (!q)
            fail_at(quote_at, "a quoted field is not closed before the end of the file");
        qi = static_cast<std::size_t>(static_cast<const char*>(q) - d);
        scratch.append(d + p, qi - p);
        p = qi + 1;
        if (p < n && d[p] == '"') {
            scratch.push_back('"');
            ++p;
            continue;
        }
        const std::size_t rest = p;
        while (p < n && !stop_[static_cast<unsigned char>(d[p])])
            ++p;
        scratch.append(d + rest, p - rest);
        return scratch;
    }
}

template <class Emit>
std::size_t Parser::parse_record(std::size_t p, std::string& scratch, Emit&& emit) const {
    const char* d = t_.data();
    const std::size_t n = t_.size();
    std::size_t field = 0;
    for (;;) {
        std::string_view v;
        const std::size_t start = p;
        if (p < n && d[p] == '"') {
            v = quoted_field(p, scratch);
        } else {
            p = find_stop(d, p, n);
            v = std::string_view(d + start, p - start);
        }
        if (!fits_cell(v))
            fail_at(start, "a field holds more than 32,767 characters");
        emit(field++, v);
        if (p < n && d[p] == sep_) {
            ++p;
            continue;
        }
        if (p < n && d[p] == '\r') {
            ++p;
            if (p < n && d[p] == '\n')
                ++p;
        } else if (p < n && d[p] == '\n') {
            ++p;
        }
        return p;
    }
}

void Parser::to_text(Chunk& ch, std::size_t c) const {
    ColumnStore& b = ch.cols[c];
    const std::size_t done = b.size();
    ColumnBuilder values;
    // Room for the column's share of the text, doubled: what is not written is never touched.
    const std::size_t ncols = std::max<std::size_t>(ch.cols.size(), 1);
    values.reserve(std::max(ch.est_rows, done + 1), 2 * (ch.est_bytes / ncols) + 64);
    std::string scratch;
    for (std::size_t r = 0; r < done; ++r) {
        bool found = false;
        parse_record(ch.row_starts[r], scratch, [&](std::size_t i, std::string_view v) {
            if (i != c)
                return;
            found = true;
            if (is_na_marker(v)) {
                values.push_empty();
            } else {
                values.push_text(v);
            }
        });
        if (!found)
            values.push_empty();
    }
    std::vector<std::int64_t>().swap(b.ints);
    std::vector<double>().swap(b.doubles);
    b.text = std::move(values);
    b.kind = ColumnKind::Text;
}

inline void Parser::add(Chunk& ch, std::size_t c, std::string_view v) const {
    ColumnStore& b = ch.cols[c];
    std::int64_t iv = 0;
    double dv = 0.0;
    switch (b.kind) {
        case ColumnKind::Integer: {
            const NumberKind k = parse_number_to(v, iv, dv);
            if (k == NumberKind::Integer) {
                b.ints.push_back(iv);
                return;
            }
            if (k == NumberKind::Float) {
                b.to_float(ch.est_rows);
                b.doubles.push_back(dv);
                return;
            }
            if (is_na_marker(v)) {
                b.to_float(ch.est_rows);
                b.doubles.push_back(kNaN);
                return;
            }
            to_text(ch, c);
            b.text.push_text(v);
            return;
        }
        case ColumnKind::Float: {
            const NumberKind k = parse_number_to(v, iv, dv);
            if (k == NumberKind::Integer) {
                b.doubles.push_back(static_cast<double>(iv));
            } else if (k == NumberKind::Float) {
                b.doubles.push_back(dv);
            } else if (is_na_marker(v)) {
                b.doubles.push_back(kNaN);
            } else {
                to_text(ch, c);
                b.text.push_text(v);
            }
            return;
        }
        case ColumnKind::Text:
            break;
    }
    if (is_na_marker(v)) {
        b.text.push_empty();
    } else {
        b.text.push_text(v);
    }
}

DataTable Parser::run(const csv_detail::ParallelLimits& limits, std::size_t* parts_read,
                      const RowProgress& progress) {
    table_detail::RowCounter counter(progress);
    progress_ = counter.active() ? &counter : nullptr;
    std::size_t p = header_start();
    std::vector<std::string> names = read_header(p);
    const std::size_t ncols = names.size();
    std::vector<Chunk> chunks = read_rows(p, ncols, limits);
    progress_ = nullptr;
    if (parts_read)
        *parts_read = chunks.size();
    DataTable t = DataTable::from_columns(std::move(names), merge(chunks, ncols));
    counter.finish(t.rows());
    return t;
}

std::size_t Parser::header_start() const {
    std::size_t p = 0;
    if (t_.size() >= 3 && t_.substr(0, 3) == "\xEF\xBB\xBF")
        p = 3;
    if (const std::size_t bad = invalid_utf8_at(t_.substr(p)); bad != std::string_view::npos)
        fail_at(p + bad, "the text is not valid UTF-8");
    p = skip_blank_lines(p);
    if (p >= t_.size())
        throw TableError("\"" + name_ + "\": no column names (the file is empty)");
    return p;
}

std::vector<std::string> Parser::read_header(std::size_t& p) const {
    std::string scratch;
    std::vector<std::string> names;
    const std::size_t start = p;
    p = parse_record(p, scratch, [&](std::size_t i, std::string_view v) {
        if (i >= kMaxSheetColumns)
            fail_at(start, "the header has more than 16,384 column names");
        names.push_back(v.empty() ? unnamed_column(i) : std::string(v));
    });
    make_names_unique(names);
    return names;
}

// Large texts are cut into stretches read in parallel. A cut is placed after a line break,
// which is a record boundary unless it lies inside a quoted field; that is checked afterwards
// (each stretch must end where the next begins) and the text is read in one go if not.
std::vector<Parser::Chunk> Parser::read_rows(std::size_t p, std::size_t ncols,
                                             const csv_detail::ParallelLimits& limits) const {
    const std::size_t parts = part_count(p, limits);
    std::vector<Chunk> chunks = plan(p, parts);
    // Short rows are padded with empty cells, which cost memory but no bytes of the file: a small
    // file of many column names and many one-field lines would otherwise build a huge table. The
    // same cell bound as for a sheet, checked on the line count before anything is built.
    const std::uint64_t max_cells = workbook_detail::read_limits().max_cells;
    if (std::uint64_t(chunks[0].est_rows) * ncols > max_cells)
        throw TableError("\"" + name_ + "\": the table is too large to be read (" +
                         std::to_string(ncols) + " columns and up to " +
                         std::to_string(chunks[0].est_rows) + " lines, more than " +
                         std::to_string(max_cells) + " cells)");
    if (parts > 1 && parse_in_parallel(chunks, ncols))
        return chunks;
    if (parts > 1) {
        chunks = plan(p, 1);
        if (progress_)
            progress_->restart();
    }
    parse_chunk(chunks[0], ncols);
    return chunks;
}

std::size_t Parser::part_count(std::size_t data_begin,
                               const csv_detail::ParallelLimits& limits) const {
    const std::size_t bytes = t_.size() - data_begin;
    const std::size_t min_part = std::max<std::size_t>(limits.min_part, 1);
    if (bytes < 2 * min_part)
        return 1;
    std::size_t most = limits.max_parts;
    if (most == 0)
        most = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
    return std::max<std::size_t>(1, std::min(most, bytes / min_part));
}

// The stretches, cut after the line break nearest past each equal share of the text.
std::vector<Parser::Chunk> Parser::plan(std::size_t data_begin, std::size_t count) const {
    const std::size_t n = t_.size();
    std::vector<Chunk> chunks(count);
    std::size_t begin = data_begin;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t end = n;
        if (i + 1 < count) {
            const std::size_t target = data_begin + (n - data_begin) / count * (i + 1);
            const void* nl = std::memchr(t_.data() + target, '\n', n - target);
            end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - t_.data()) + 1 : n;
            end = std::max(end, begin);
        }
        chunks[i].begin = begin;
        chunks[i].end = end;
        begin = end;
    }
    // The first chunk keeps room for every row: the others are appended to it.
    std::size_t total = 0;
    for (Chunk& ch : chunks) {
        total += ch.est_rows = count_lines(ch.begin, ch.end);
        ch.est_bytes = ch.end - ch.begin;
    }
    chunks[0].est_rows = total;
    chunks[0].est_bytes = t_.size();
    return chunks;
}

std::size_t Parser::count_lines(std::size_t begin, std::size_t end) const {
    std::size_t count = 1;
    const char* q = t_.data() + begin;
    const char* const last = t_.data() + end;
    while (q < last) {
        const void* nl = std::memchr(q, '\n', static_cast<std::size_t>(last - q));
        if (!nl)
            break;
        ++count;
        q = static_cast<const char*>(nl) + 1;
    }
    return count;
}

bool Parser::parse_in_parallel(std::vector<Chunk>& chunks, std::size_t ncols) const {
    const auto parse = [&](Chunk& ch) {
        try {
            parse_chunk(ch, ncols);
        } catch (...) {
            ch.error = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < chunks.size(); ++i)
        pool.emplace_back([&, i] { parse(chunks[i]); });
    parse(chunks[0]);
    for (auto& th : pool)
        th.join();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].error)
            std::rethrow_exception(chunks[i].error);
        if (i + 1 < chunks.size() && chunks[i].stop > chunks[i].end)
            return false;
    }
    return true;
}

std::vector<Column> Parser::merge(std::vector<Chunk>& chunks, std::size_t ncols) const {
    std::vector<Column> columns;
    columns.reserve(ncols);
    for (std::size_t c = 0; c < ncols; ++c)
        columns.push_back(merge_column(chunks, c));
    return columns;
}

// Joins column c of every chunk onto the first chunk's.
Column Parser::merge_column(std::vector<Chunk>& chunks, std::size_t c) const {
    ColumnKind kind = ColumnKind::Integer;
    for (const Chunk& ch : chunks) {
        if (ch.cols[c].size() > 0 && static_cast<int>(ch.cols[c].kind) > static_cast<int>(kind))
            kind = ch.cols[c].kind;
    }
    for (Chunk& ch : chunks) {
        ColumnStore& b = ch.cols[c];
        if (b.kind == kind)
            continue;
        if (kind == ColumnKind::Float) {
            b.to_float(ch.est_rows);
        } else if (kind == ColumnKind::Text) {
            to_text(ch, c);
        }
    }
    ColumnStore& first = chunks[0].cols[c];
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        ColumnStore& b = chunks[i].cols[c];
        if (b.size() == 0)
            continue;
        if (kind == ColumnKind::Integer) {
            first.kind = kind;
            first.ints.insert(first.ints.end(), b.ints.begin(), b.ints.end());
        } else if (kind == ColumnKind::Float) {
            if (first.kind != kind)
                first.to_float(first.size() + b.size());
            first.doubles.insert(first.doubles.end(), b.doubles.begin(), b.doubles.end());
        } else {
            if (first.kind != kind)
                to_text(chunks[0], c);
            first.text.append(std::move(b.text));
        }
        b = ColumnStore{};
    }
    Column column = first.finish();
    first = ColumnStore{};
    return column;
}

void Parser::parse_chunk(Chunk& ch, std::size_t ncols) const {
    ch.cols.assign(ncols, {});
    for (auto& c : ch.cols)
        reserve_large(c.ints, ch.est_rows);
    reserve_large(ch.row_starts, ch.est_rows);
    std::string scratch;
    std::size_t p = ch.begin;
    ch.stop = p;
    std::uint64_t uncounted = 0;  // rows not yet added to progress_
    for (;;) {
        p = skip_blank_lines(p);
        if (p >= ch.end)
            break;
        const std::size_t record_start = p;
        ch.row_starts.push_back(record_start);
        std::size_t fields = 0;
        p = parse_record(p, scratch, [&](std::size_t i, std::string_view v) {
            if (i >= ncols) {
                fail_at(record_start, "the row has more fields than the " + std::to_string(ncols) +
                                          " column names of the header");
            }
            add(ch, i, v);
            fields = i + 1;
        });
        // A row with fewer fields: the rest of its cells are empty.
        for (std::size_t i = fields; i < ncols; ++i)
            add(ch, i, std::string_view());
        ch.stop = p;
        if (progress_ && ++uncounted == table_detail::RowCounter::kStep) {
            progress_->add(uncounted);
            uncounted = 0;
        }
    }
    if (progress_)
        progress_->add(uncounted);
}

}  // namespace

DataTable csv_detail::parse_csv_parts(std::string_view text, char sep, const std::string& name,
                                      const ParallelLimits& limits, std::size_t* parts_read,
                                      const RowProgress& progress) {
    if (sep == '"' || sep == '\n' || sep == '\r') {
        throw TableError("\"" + name + "\": unusable separator");
    }
    Parser parser(text, sep, name);
    return parser.run(limits, parts_read, progress);
}

DataTable parse_csv(std::string_view text, char sep, const std::string& name,
                    const RowProgress& progress) {
    return csv_detail::parse_csv_parts(text, sep, name, {}, nullptr, progress);
}

DataTable read_csv(const std::string& path, char sep, const RowProgress& progress) {
    try {
        const FileText file(path);
        return parse_csv(file.text(), sep, path, progress);
    } catch (const std::bad_alloc&) {
        throw TableError("not enough memory to read \"" + path + "\"");
    }
}

}  // namespace kelva
