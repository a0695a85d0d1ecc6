// CSV and tab-separated text writing.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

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

// Writes the table as CSV text in pieces of about `chunk` bytes, each handed to put.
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
