// CSV and tab-separated text writing.
#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/atomic_file.hpp"
#include "table/csv.hpp"
#include "table/number_text.hpp"

namespace kelva {

namespace {

// A field that begins with a byte-order mark is quoted too: as the first field of a file it would
// otherwise be taken for the file's own mark and dropped on reading.
bool needs_quotes(std::string_view s, char sep) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        return true;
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

// Appends the lines of rows [begin, end) to out.
void format_rows(const std::vector<const Column*>& cols, std::size_t begin, std::size_t end,
                 char sep, bool plain_sep, std::string& out) {
    const std::size_t ncols = cols.size();
    for (std::size_t r = begin; r < end; ++r) {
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
                    const Cell cell = col.cell(r);
                    if (cell.type == CellType::Text) {
                        append_field(out, cell.text, sep);
                    } else if (cell.type == CellType::Integer) {
                        append_number_field(out, cell.i, sep, plain_sep);
                    } else if (cell.type == CellType::Float) {
                        append_number_field(out, cell.d, sep, plain_sep);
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
}

constexpr std::size_t kBlockRows = 16384;

// Writes the table as CSV text in pieces of about `chunk` bytes, each handed to put in order.
// A large table is formatted in blocks of rows on worker threads, a few blocks ahead of put.
template <class Put>
void emit_csv(const DataTable& t, char sep, std::size_t chunk, Put&& put) {
    const std::size_t ncols = t.cols();
    const std::size_t nrows = t.rows();
    const bool plain_sep = sep == ',' || sep == '\t' || sep == ';' || sep == '|';
    std::string out;
    out.reserve(chunk + 4096);
    for (std::size_t c = 0; c < ncols; ++c) {
        if (c)
            out.push_back(sep);
        append_field(out, t.names()[c], sep);
    }
    out += "\r\n";

    std::vector<const Column*> cols;
    for (std::size_t c = 0; c < ncols; ++c)
        cols.push_back(&t.column(c));

    const unsigned workers = std::min(std::thread::hardware_concurrency(), 4u);
    if (workers > 1 && nrows >= 4 * kBlockRows) {
        put(std::string_view(out));
        // Futures of std::async wait for their thread when destroyed, so a failing put leaves
        // no formatting thread behind.
        std::deque<std::future<std::string>> ahead;
        for (std::size_t begin = 0; begin < nrows || !ahead.empty();) {
            while (begin < nrows && ahead.size() < 2 * workers) {
                const std::size_t end = std::min(nrows, begin + kBlockRows);
                ahead.push_back(std::async(std::launch::async, [&cols, begin, end, sep, plain_sep] {
                    std::string block;
                    format_rows(cols, begin, end, sep, plain_sep, block);
                    return block;
                }));
                begin = end;
            }
            const std::string block = ahead.front().get();
            ahead.pop_front();
            put(std::string_view(block));
        }
        return;
    }
    const std::size_t rows_per_piece =
        std::max<std::size_t>(1, chunk / std::max<std::size_t>(1, 8 * ncols));
    for (std::size_t begin = 0; begin < nrows; begin += rows_per_piece) {
        format_rows(cols, begin, std::min(nrows, begin + rows_per_piece), sep, plain_sep, out);
        if (out.size() >= chunk) {
            put(std::string_view(out));
            out.clear();
        }
    }
    if (!out.empty())
        put(std::string_view(out));
}

}  // namespace

std::string format_csv(const DataTable& t, char sep) {
    std::string result;
    emit_csv(t, sep, std::size_t{1} << 20, [&](std::string_view piece) { result += piece; });
    return result;
}

void write_csv(const DataTable& t, const std::string& path, char sep) {
    write_atomically(path, [&](const std::string& tmp) {
        // The system's reason (permission denied, disk full, file too large) is taken from errno
        // right where the stream fails, before any other call can change it.
        auto fail = [&](int err) {
            std::string text = "Cannot write \"" + path + "\"";
            if (err != 0)
                text += ": " + std::error_code(err, std::generic_category()).message();
            throw TableError(text);
        };
        const auto u8 = std::u8string(reinterpret_cast<const char8_t*>(tmp.data()), tmp.size());
        errno = 0;
        std::ofstream out(std::filesystem::path(u8), std::ios::binary | std::ios::trunc);
        if (!out)
            fail(errno);
        emit_csv(t, sep, std::size_t{1} << 20, [&](std::string_view piece) {
            errno = 0;
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            if (!out)
                fail(errno);
        });
        errno = 0;
        out.flush();
        if (!out)
            fail(errno);
        out.close();
        if (!out)
            fail(errno);
    });
}

}  // namespace kelva
