#include "table/csv.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <unordered_map>

#include "table/atomic_file.hpp"
#include "table/number_text.hpp"

namespace kelva {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- UTF-8 ----

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence, or npos.
std::size_t invalid_utf8_at(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c == 0xE0) {
            len = 3;
            lo = 0xA0;
        } else if (c >= 0xE1 && c <= 0xEC) {
            len = 3;
        } else if (c == 0xED) {
            len = 3;
            hi = 0x9F;
        } else if (c >= 0xEE && c <= 0xEF) {
            len = 3;
        } else if (c == 0xF0) {
            len = 4;
            lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            len = 4;
        } else if (c == 0xF4) {
            len = 4;
            hi = 0x8F;
        } else {
            return i;
        }
        if (i + len > n)
            return i;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (std::size_t k = 2; k < len; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return i;
        }
        i += len;
    }
    return std::string_view::npos;
}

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

// ---- tokenizer ----

// One field: a range of the input text, or of the side buffer for fields whose text had to be
// rebuilt (doubled quotes, text after a closing quote), or a field the row did not have.
struct Span {
    std::uint64_t off;
    std::uint32_t len;
    std::uint32_t flags;
};
constexpr std::uint32_t kMissing = 1;
constexpr std::uint32_t kRebuilt = 2;

class Parser {
  public:
    Parser(std::string_view text, char sep, const std::string& name)
        : t_(text), sep_(sep), name_(name) {
        std::memset(stop_, 0, sizeof stop_);
        stop_[static_cast<unsigned char>(sep)] = true;
        stop_[static_cast<unsigned char>('\n')] = true;
        stop_[static_cast<unsigned char>('\r')] = true;
    }

    DataTable run();

  private:
    [[noreturn]] void fail_at(std::size_t off, const std::string& what) const {
        throw TableError("\"" + name_ + "\" line " + std::to_string(line_at(t_, off)) + ": " +
                         what);
    }

    // Skips blank lines (nothing but spaces and tabs); returns the start of the next record or
    // the end of the text.
    std::size_t skip_blank_lines(std::size_t p) const;

    // Parses one record starting at p; emit(field_index, span) for each field. Returns the
    // position after its line end.
    template <class Emit>
    std::size_t parse_record(std::size_t p, Emit&& emit);

    std::string_view view(const Span& s) const {
        if (s.flags & kMissing)
            return {};
        if (s.flags & kRebuilt)
            return std::string_view(rebuilt_).substr(s.off, s.len);
        return t_.substr(s.off, s.len);
    }
    bool is_empty_cell(const Span& s) const {
        return (s.flags & kMissing) || is_na_marker(view(s));
    }
    Column convert(const std::vector<Span>& spans) const;

    std::string_view t_;
    char sep_;
    const std::string& name_;
    bool stop_[256];
    std::string rebuilt_;
    std::vector<std::vector<Span>> cols_;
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

template <class Emit>
std::size_t Parser::parse_record(std::size_t p, Emit&& emit) {
    const char* d = t_.data();
    const std::size_t n = t_.size();
    std::size_t field = 0;
    for (;;) {
        Span sp{};
        if (p < n && d[p] == '"') {
            const std::size_t quote_at = p;
            const std::size_t start = p + 1;
            const void* q = std::memchr(d + start, '"', n - start);
            if (!q)
                fail_at(quote_at, "a quoted field is not closed before the end of the file");
            std::size_t qi = static_cast<std::size_t>(static_cast<const char*>(q) - d);
            if (qi + 1 == n || (d[qi + 1] != '"' && stop_[static_cast<unsigned char>(d[qi + 1])])) {
                sp = Span{start, static_cast<std::uint32_t>(qi - start), 0};
                p = qi + 1;
            } else {
                // Doubled quotes or text after the closing quote: rebuild the field's text.
                const std::size_t roff = rebuilt_.size();
                p = start;
                for (;;) {
                    q = std::memchr(d + p, '"', n - p);
                    if (!q) {
                        fail_at(quote_at,
                                "a quoted field is not closed before the end of the file");
                    }
                    qi = static_cast<std::size_t>(static_cast<const char*>(q) - d);
                    rebuilt_.append(d + p, qi - p);
                    p = qi + 1;
                    if (p < n && d[p] == '"') {
                        rebuilt_.push_back('"');
                        ++p;
                        continue;
                    }
                    while (p < n && !stop_[static_cast<unsigned char>(d[p])])
                        rebuilt_.push_back(d[p++]);
                    break;
                }
                sp = Span{roff, static_cast<std::uint32_t>(rebuilt_.size() - roff), kRebuilt};
            }
        } else {
            const std::size_t start = p;
            while (p < n && !stop_[static_cast<unsigned char>(d[p])])
                ++p;
            sp = Span{start, static_cast<std::uint32_t>(p - start), 0};
        }
        if (p - sp.off > std::numeric_limits<std::uint32_t>::max() && !(sp.flags & kRebuilt)) {
            fail_at(sp.off, "a field is longer than 4 GiB");
        }
        emit(field++, sp);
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

Column Parser::convert(const std::vector<Span>& spans) const {
    const std::size_t n = spans.size();
    if (n == 0)
        return Column::texts({});
    std::size_t i = 0;
    std::int64_t iv = 0;
    double dv = 0.0;
    {
        std::vector<std::int64_t> ints;
        ints.reserve(n);
        for (; i < n; ++i) {
            const Span& s = spans[i];
            if (s.flags & kMissing)
                break;
            const std::string_view v = view(s);
            if (is_na_marker(v))
                break;
            if (parse_number_to(v, iv, dv) != NumberKind::Integer)
                break;
            ints.push_back(iv);
        }
        if (i == n)
            return Column::integers(std::move(ints));
        std::vector<double> dbl;
        dbl.reserve(n);
        for (std::int64_t x : ints)
            dbl.push_back(static_cast<double>(x));
        ints = {};
        bool numeric = true;
        for (; i < n; ++i) {
            const Span& s = spans[i];
            if (is_empty_cell(s)) {
                dbl.push_back(kNaN);
                continue;
            }
            const NumberKind k = parse_number_to(view(s), iv, dv);
            if (k == NumberKind::Integer) {
                dbl.push_back(static_cast<double>(iv));
            } else if (k == NumberKind::Float) {
                dbl.push_back(dv);
            } else {
                numeric = false;
                break;
            }
        }
        if (numeric)
            return Column::floats(std::move(dbl));
    }
    std::vector<Value> values;
    values.reserve(n);
    for (const Span& s : spans) {
        if (is_empty_cell(s)) {
            values.emplace_back(std::monostate{});
        } else {
            values.emplace_back(std::string(view(s)));
        }
    }
    return Column::texts(std::move(values));
}

// Repeated names get ".1", ".2", ... (a name already taken by such a suffix is skipped over).
std::vector<std::string> dedupe_names(std::vector<std::string> names) {
    std::unordered_map<std::string, std::size_t> counts;
    for (std::string& name : names) {
        std::string col = name;
        std::size_t cur = counts[col];
        while (cur > 0) {
            counts[col] = cur + 1;
            col = col + "." + std::to_string(cur);
            cur = counts[col];
        }
        counts[col] = cur + 1;
        name = std::move(col);
    }
    return names;
}

DataTable Parser::run() {
    std::size_t p = 0;
    if (t_.size() >= 3 && t_.substr(0, 3) == "\xEF\xBB\xBF")
        p = 3;
    if (const std::size_t bad = invalid_utf8_at(t_.substr(p)); bad != std::string_view::npos) {
        fail_at(p + bad, "the text is not valid UTF-8");
    }

    p = skip_blank_lines(p);
    if (p >= t_.size())
        throw TableError("\"" + name_ + "\": no column names (the file is empty)");

    std::vector<std::string> names;
    p = parse_record(p, [&](std::size_t i, const Span& s) {
        std::string name(view(s));
        if (name.empty())
            name = "Unnamed: " + std::to_string(i);
        names.push_back(std::move(name));
    });
    names = dedupe_names(std::move(names));
    const std::size_t ncols = names.size();

    // A row count estimate so that the columns are not reallocated while they grow.
    const std::size_t est = static_cast<std::size_t>(std::count(
                                t_.begin() + static_cast<std::ptrdiff_t>(p), t_.end(), '\n')) +
                            1;
    cols_.assign(ncols, {});
    for (auto& c : cols_)
        c.reserve(est);

    const std::size_t n = t_.size();
    for (;;) {
        p = skip_blank_lines(p);
        if (p >= n)
            break;
        const std::size_t record_start = p;
        std::size_t fields = 0;
        p = parse_record(p, [&](std::size_t i, const Span& s) {
            if (i >= ncols) {
                fail_at(record_start, "the row has more fields than the " + std::to_string(ncols) +
                                          " column names of the header");
            }
            cols_[i].push_back(s);
            fields = i + 1;
        });
        for (std::size_t i = fields; i < ncols; ++i)
            cols_[i].push_back(Span{0, 0, kMissing});
    }

    // Convert the columns, on a few threads when the table is large.
    std::vector<Column> columns(ncols);
    const std::size_t rows = ncols ? cols_[0].size() : 0;
    std::size_t threads =
        std::min<std::size_t>(ncols, std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min<std::size_t>(threads, 8);
    if (rows * ncols < 200000)
        threads = 1;
    std::atomic<std::size_t> next{0};
    std::exception_ptr error;
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (;;) {
            const std::size_t c = next.fetch_add(1);
            if (c >= ncols || failed.load())
                return;
            try {
                columns[c] = convert(cols_[c]);
                std::vector<Span>().swap(cols_[c]);
            } catch (...) {
                if (!failed.exchange(true))
                    error = std::current_exception();
                return;
            }
        }
    };
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (std::size_t k = 1; k < threads; ++k)
            pool.emplace_back(work);
        work();
        for (auto& th : pool)
            th.join();
    }
    if (error)
        std::rethrow_exception(error);
    return DataTable::from_columns(std::move(names), std::move(columns));
}

// ---- writing ----

bool needs_quotes(std::string_view s, char sep) {
    for (char c : s) {
        if (c == sep || c == '"' || c == '\n' || c == '\r')
            return true;
    }
    return false;
}

void append_field(std::string& out, std::string_view s, char sep) {
    if (!needs_quotes(s, sep)) {
        out += s;
        return;
    }
    out.push_back('"');
    for (char c : s) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// Numbers cannot hold a comma or a tab, but any other separator is checked.
template <class T>
void append_number_field(std::string& out, T v, char sep, bool plain_sep) {
    if (plain_sep) {
        append_number_text(out, v);
        return;
    }
    std::string tmp;
    append_number_text(tmp, v);
    append_field(out, tmp, sep);
}

}  // namespace

DataTable parse_csv(std::string_view text, char sep, const std::string& name) {
    if (sep == '"' || sep == '\n' || sep == '\r') {
        throw TableError("\"" + name + "\": unusable separator");
    }
    Parser parser(text, sep, name);
    return parser.run();
}

DataTable read_csv(const std::string& path, char sep) {
    const std::string data = read_text_file(path);
    return parse_csv(data, sep, path);
}

std::string format_csv(const DataTable& t, char sep) {
    const std::size_t ncols = t.cols();
    const std::size_t nrows = t.rows();
    const bool plain_sep = sep == ',' || sep == '\t' || sep == ';' || sep == '|';
    std::string out;
    out.reserve(64 + nrows * ncols * 8);
    for (std::size_t c = 0; c < ncols; ++c) {
        if (c)
            out.push_back(sep);
        append_field(out, t.names()[c], sep);
    }
    out += "\r\n";

    std::vector<const Column*> cols;
    for (std::size_t c = 0; c < ncols; ++c)
        cols.push_back(&t.column(c));
    for (std::size_t r = 0; r < nrows; ++r) {
        const std::size_t line_start = out.size();
        for (std::size_t c = 0; c < ncols; ++c) {
            if (c)
                out.push_back(sep);
            const Column& col = *cols[c];
            switch (col.kind()) {
                case ColumnKind::Integer:
                    append_number_field(out, col.ints()[r], sep, plain_sep);
                    break;
                case ColumnKind::Float:
                    append_number_field(out, col.doubles()[r], sep, plain_sep);
                    break;
                case ColumnKind::Text: {
                    const Value& v = col.values()[r];
                    if (const std::string* s = std::get_if<std::string>(&v)) {
                        append_field(out, *s, sep);
                    } else if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) {
                        append_number_field(out, *i, sep, plain_sep);
                    } else if (const double* d = std::get_if<double>(&v)) {
                        append_number_field(out, *d, sep, plain_sep);
                    }
                    break;
                }
            }
        }
        // A row of one empty field is written as "" so that it does not read back as a blank
        // line (which readers skip).
        if (ncols == 1 && out.size() == line_start)
            out += "\"\"";
        out += "\r\n";
    }
    return out;
}

void write_csv(const DataTable& t, const std::string& path, char sep) {
    const std::string text = format_csv(t, sep);
    write_atomically(path, [&](const std::string& tmp) {
        const auto u8 = std::u8string(reinterpret_cast<const char8_t*>(tmp.data()), tmp.size());
        std::ofstream out(std::filesystem::path(u8), std::ios::binary | std::ios::trunc);
        if (!out)
            throw TableError("Cannot write \"" + path + "\"");
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out)
            throw TableError("Cannot write \"" + path + "\"");
    });
}

}  // namespace kelva
