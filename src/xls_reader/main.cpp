// kelva-xls-reader FILE: reads the first worksheet of a legacy .xls workbook (BIFF in an OLE2
// container) through FreeXL and writes its cells to standard output as the cell stream of
// table/xls_frames.hpp.
//
// FreeXL is not safe against damaged or crafted files (it can crash or read past its buffers),
// so it runs only here, in a process of its own: the programs read .xls workbooks by starting
// this one, and a crash ends this process alone.
//
// Number cells are written as numbers (the reader makes whole ones integers), text cells as
// text. FreeXL gives date and time cells as texts ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS",
// "HH:MM:SS"); they are written as those texts. Empty cells are not written. A file FreeXL
// refuses ends the stream with an Error frame giving the reason; the exit status is 0 whenever
// a whole stream was written, 2 for a wrong command line, 1 when the output cannot be written.
#include <freexl.h>

#include <cstdio>
#include <new>
#include <string>

#include "table/workbook_internal.hpp"
#include "table/xls_frames.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#ifdef KELVA_SANITIZED_HELPER
// A build with the sanitizers: an error they find (a bad read inside FreeXL, a SEGV they catch)
// ends this program as a crash does, by abort(), and not with exit status 1, so that the reader
// says "the file is damaged" as it does for a normal build.
extern "C" const char* __asan_default_options() {
    return "abort_on_error=1";
}
extern "C" const char* __ubsan_default_options() {
    return "abort_on_error=1:print_stacktrace=1";
}
#endif

namespace {

using kelva::xls_frames::FrameKind;

std::string freexl_message(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return "the file cannot be opened";
        case FREEXL_INSUFFICIENT_MEMORY:
            return "out of memory";
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return "it holds no workbook";
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
            return "it holds no worksheet";
        case FREEXL_CRAFTED_FILE:
            return "the file is damaged (or crafted)";
        default:
            return "the file is damaged or not an .xls workbook (FreeXL error " +
                   std::to_string(code) + ")";
    }
}

// The stream, written in pieces as it grows.
class Output {
  public:
    Output() : buf_(kelva::xls_frames::header()) {}
    std::string& buf() { return buf_; }
    void flush_if_large() {
        if (buf_.size() >= (std::size_t(1) << 16))
            flush();
    }
    void flush() {
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), stdout) != buf_.size())
            failed_ = true;
        buf_.clear();
    }
    bool finish() {
        flush();
        return std::fflush(stdout) == 0 && !failed_;
    }

  private:
    std::string buf_;
    bool failed_ = false;
};

// A reason the sheet cannot be read: ends the stream with it.
struct Refused {
    std::string what;
};

class Handle {
  public:
    explicit Handle(const std::string& path) {
        const int rc = freexl_open(path.c_str(), &h_);
        if (rc != FREEXL_OK) {
            if (h_)
                freexl_close(h_);
            h_ = nullptr;
            throw Refused{freexl_message(rc)};
        }
    }
    ~Handle() {
        if (h_)
            freexl_close(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const void* get() const { return h_; }

  private:
    const void* h_ = nullptr;
};

void write_cells(const std::string& path, Output& out) {
    Handle h(path);
    int rc = freexl_select_active_worksheet(h.get(), 0);
    if (rc != FREEXL_OK)
        throw Refused{freexl_message(rc)};
    unsigned int rows = 0;
    unsigned short cols = 0;
    rc = freexl_worksheet_dimensions(h.get(), &rows, &cols);
    if (rc != FREEXL_OK)
        throw Refused{freexl_message(rc)};
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(h.get(), r, c, &v);
            if (rc != FREEXL_OK) {
                throw Refused{"cell " + kelva::workbook_detail::cell_name(r, c) +
                              " cannot be read (" + freexl_message(rc) + ")"};
            }
            switch (v.type) {
                case FREEXL_CELL_INT:
                    kelva::xls_frames::put_integer(out.buf(), r, c, v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    kelva::xls_frames::put_double(out.buf(), r, c, v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (v.value.text_value && *v.value.text_value) {
                        kelva::xls_frames::put_frame(out.buf(), FrameKind::Text, r, c,
                                                     v.value.text_value);
                    }
                    break;
                default:
                    break;  // empty
            }
            out.flush_if_large();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kelva-xls-reader FILE.xls\n", stderr);
        return 2;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Output out;
    try {
        write_cells(argv[1], out);
        kelva::xls_frames::put_frame(out.buf(), FrameKind::End, 0, 0, {});
    } catch (const Refused& r) {
        kelva::xls_frames::put_frame(out.buf(), FrameKind::Error, 0, 0, r.what);
    } catch (const std::bad_alloc&) {
        kelva::xls_frames::put_frame(out.buf(), FrameKind::Error, 0, 0, "out of memory");
    }
    if (!out.finish()) {
        std::fputs("kelva-xls-reader: the output cannot be written\n", stderr);
        return 1;
    }
    return 0;
}
