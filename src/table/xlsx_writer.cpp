// .xlsx writing: the package is put together with libzip, the sheet XML made row by row on a
// thread of its own while the calling thread deflates it (ISA-L) and libzip writes it out
// (never the whole sheet in memory).
//
// Numbers are written as the shortest text that reads back to the same double (std::to_chars,
// which does not depend on the locale), integers exactly; texts as inline strings. Characters
// XML cannot hold (control characters, CR) are written as _xHHHH_ escapes, as spreadsheet
// programs do, and a text that looks like such an escape has its "_" escaped (_x005F_).
// The sheet is deflated with ISA-L at its level 1: several times faster than zlib at any level,
// for files about a tenth smaller than zlib's level 1 makes (a tenth larger than its default
// level). The entry is a standard deflated zip entry, written by libzip as it stands.
//
// Limits of the format: at most 1,048,576 rows (header included) and 16,384 columns; at most
// 32,767 characters in a cell.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/path_text.hpp"
#include "table/chunk_pipe.hpp"
#include "table/utf8.hpp"
#include "table/workbook.hpp"
#include "table/workbook_internal.hpp"

namespace kelva {

namespace {

constexpr std::size_t kMaxCellChars = 32767;

// Whether a text can go into the sheet XML: well-formed UTF-8 without the two characters XML
// excludes (U+FFFE, U+FFFF). Control characters are fine: the library writes them as _xHHHH_.
bool storable_text(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = utf8_length(s, i);
        if (len == 0)
            return false;
        const char32_t cp = utf8_code_point(s, i, len);
        if (cp == 0xFFFE || cp == 0xFFFF)
            return false;
        i += len;
    }
    return true;
}

std::size_t utf16_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80)
            n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Appends s as XML character data with the spreadsheet escapes.
void append_text(std::string& out, std::string_view s) {
    static const char* const kHex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '_':
                if (i + 7 <= s.size() && s[i + 1] == 'x' && is_hex(s[i + 2]) && is_hex(s[i + 3]) &&
                    is_hex(s[i + 4]) && is_hex(s[i + 5]) && s[i + 6] == '_') {
                    out += "_x005F_";
                } else {
                    out.push_back('_');
                }
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    out += "_x00";
                    out.push_back(kHex[(c >> 4) & 0xF]);
                    out.push_back(kHex[c & 0xF]);
                    out.push_back('_');
                } else {
                    out.push_back(c);
                }
        }
    }
}

bool needs_preserve(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return !s.empty() && (blank(s.front()) || blank(s.back()) || s.find('\n') != s.npos ||
                          s.find('\t') != s.npos);
}

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

const char kRootRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

const char kWorkbook[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<bookViews><workbookView/></bookViews>"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

const char kWorkbookRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// Style 0: the default. Style 1, the header: bold, thin border on all sides, centred, top.
const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"2\">"
    "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
    "<scheme val=\"minor\"/></font>"
    "<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
    "<scheme val=\"minor\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border><left style=\"thin\"><color auto=\"1\"/></left>"
    "<right style=\"thin\"><color auto=\"1\"/></right>"
    "<top style=\"thin\"><color auto=\"1\"/></top>"
    "<bottom style=\"thin\"><color auto=\"1\"/></bottom><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs>"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" "
    "applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"top\"/>"
    "</xf></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// Produces the sheet XML piece by piece.
class SheetSource {
  public:
    explicit SheetSource(const DataTable& t) : t_(t) {
        for (std::size_t c = 0; c < t.cols(); ++c) {
            letters_.push_back(workbook_detail::column_letters(std::uint32_t(c)));
            cols_.push_back(&t.column(c));
        }
    }

    SheetSource(const SheetSource&) = delete;
    SheetSource& operator=(const SheetSource&) = delete;

    // Starts the document anew.
    void restart() {
        next_row_ = 0;
        done_ = false;
        buf_.clear();
        pos_ = 0;
    }

    // The next piece of the document, at most `len` bytes at out; 0 at its end.
    std::size_t read(char* out, std::size_t len) {
        while (buf_.size() - pos_ < len && !done_) {
            if (pos_ > 0) {
                buf_.erase(0, pos_);
                pos_ = 0;
            }
            fill();
        }
        const std::size_t n = std::min<std::size_t>(len, buf_.size() - pos_);
        std::memcpy(out, buf_.data() + pos_, n);
        pos_ += n;
        return n;
    }

  private:
    // Appends the next rows (or the head or tail of the document) to the buffer.
    void fill() {
        // A table without columns is an empty sheet: no header row, no rows.
        const std::size_t rows = cols_.empty() ? 0 : t_.rows() + 1;
        if (next_row_ == 0) {
            buf_ +=
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
            if (!cols_.empty()) {
                buf_ += "<dimension ref=\"A1:";
                buf_ += letters_.back();
                buf_ += std::to_string(rows);
                buf_ += "\"/>";
            }
            buf_ += "<sheetData>";
        }
        for (int k = 0; k < 256 && next_row_ < rows; ++k, ++next_row_)
            append_row(next_row_);
        if (next_row_ >= rows) {
            buf_ += "</sheetData></worksheet>";
            done_ = true;
        }
    }

    void append_row(std::size_t r) {
        char num[32];
        auto rn = std::to_chars(num, num + sizeof num, r + 1);
        const std::string_view row_no(num, std::size_t(rn.ptr - num));
        buf_ += "<row r=\"";
        buf_ += row_no;
        buf_ += "\">";
        for (std::size_t c = 0; c < cols_.size(); ++c) {
            if (r == 0) {
                header_cell(c, row_no);
            } else {
                data_cell(c, r - 1, row_no);
            }
        }
        buf_ += "</row>";
    }

    // Bold centred bordered (style 1); an empty name leaves the cell empty but styled.
    void header_cell(std::size_t c, std::string_view row_no) {
        const std::string& name = t_.names()[c];
        if (name.empty()) {
            open_cell(c, row_no, " s=\"1\"");
            buf_.back() = '/';
            buf_ += '>';
        } else {
            text_cell(c, row_no, name, " s=\"1\" t=\"inlineStr\"");
        }
    }

    void data_cell(std::size_t c, std::size_t i, std::string_view row_no) {
        const Column& col = *cols_[c];
        switch (col.kind()) {
            case ColumnKind::Integer:
                number_cell(c, row_no, col.ints()[i]);
                break;
            case ColumnKind::Float:
                real_cell(c, row_no, col.doubles()[i]);
                break;
            case ColumnKind::Text: {
                const Cell cell = col.cell(i);
                if (cell.type == CellType::Text) {
                    if (!cell.text.empty())
                        text_cell(c, row_no, cell.text, " t=\"inlineStr\"");
                } else if (cell.type == CellType::Integer) {
                    number_cell(c, row_no, cell.i);
                } else if (cell.type == CellType::Float) {
                    real_cell(c, row_no, cell.d);
                }
                break;
            }
        }
    }

    void open_cell(std::size_t c, std::string_view row_no, const char* attrs) {
        buf_ += "<c r=\"";
        buf_ += letters_[c];
        buf_ += row_no;
        buf_ += '"';
        buf_ += attrs;
        buf_ += '>';
    }

    void text_cell(std::size_t c, std::string_view row_no, std::string_view s, const char* attrs) {
        open_cell(c, row_no, attrs);
        buf_ += needs_preserve(s) ? "<is><t xml:space=\"preserve\">" : "<is><t>";
        append_text(buf_, s);
        buf_ += "</t></is></c>";
    }

    template <class T>
    void number_cell(std::size_t c, std::string_view row_no, T v) {
        char b[40];
        auto res = std::to_chars(b, b + sizeof b, v);
        open_cell(c, row_no, "");
        buf_ += "<v>";
        buf_.append(b, std::size_t(res.ptr - b));
        buf_ += "</v></c>";
    }

    // NaN is an empty cell; infinities are the texts inf and -inf.
    void real_cell(std::size_t c, std::string_view row_no, double d) {
        if (std::isnan(d))
            return;
        if (std::isinf(d)) {
            text_cell(c, row_no, d > 0 ? "inf" : "-inf", " t=\"inlineStr\"");
        } else {
            number_cell(c, row_no, d);
        }
    }

    const DataTable& t_;
    std::vector<std::string> letters_;
    std::vector<const Column*> cols_;
    std::size_t next_row_ = 0;
    bool done_ = false;
    std::string buf_;
    std::size_t pos_ = 0;
};

// The sheet part for libzip, deflated already: the XML is made on a thread of its own (in pieces
// handed over through a few buffers) while libzip's reads deflate it here. libzip writes the
// deflated bytes as they come and takes the size and CRC-32 of the XML from the final stat.
class DeflatedSheet {
  public:
    explicit DeflatedSheet(const DataTable& t) : xml_(t) { zip_error_init(&error_); }
    ~DeflatedSheet() { zip_error_fini(&error_); }
    DeflatedSheet(const DeflatedSheet&) = delete;
    DeflatedSheet& operator=(const DeflatedSheet&) = delete;

    static zip_int64_t callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* self = static_cast<DeflatedSheet*>(ud);
        // Nothing may be thrown through libzip: a failure is kept and thrown once it returns.
        try {
            return self->run(data, len, cmd);
        } catch (...) {
            self->failure_ = std::current_exception();
            self->reader_.reset();
            zip_error_set(&self->error_, ZIP_ER_INTERNAL, 0);
            return -1;
        }
    }

    // The failure that stopped the writing, if it came from here.
    std::exception_ptr failure() const { return failure_; }

  private:
    static constexpr std::size_t kPiece = std::size_t{1} << 18;
    static constexpr std::size_t kPieces = 4;

    zip_int64_t run(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                open();
                return 0;
            case ZIP_SOURCE_READ:
                return zip_int64_t(read(static_cast<char*>(data), std::size_t(len)));
            case ZIP_SOURCE_CLOSE:
                reader_.reset();
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->mtime = 0;
                st->comp_method = ZIP_CM_DEFLATE;
                st->valid |= ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
                if (finished_) {
                    st->size = size_;
                    st->crc = crc_;
                    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_CRC;
                }
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
            default:
                zip_error_set(&error_, ZIP_ER_INVAL, 0);
                return -1;
        }
    }

    void open() {
        reader_.reset();
        xml_.restart();
        z_ = std::make_unique<isal_zstream>();
        isal_deflate_init(z_.get());
        level_buf_.resize(ISAL_DEF_LVL1_DEFAULT);
        z_->level = 1;
        z_->level_buf = level_buf_.data();
        z_->level_buf_size = std::uint32_t(level_buf_.size());
        out_.resize(kPiece);
        out_at_ = out_end_ = 0;
        size_ = 0;
        crc_ = 0;
        finished_ = false;
        reader_ = std::make_unique<ChunkReader>(
            [this](char* buf, std::size_t n) { return xml_.read(buf, n); }, kPieces, kPiece);
    }

    // Up to `len` deflated bytes at data; 0 at the end.
    std::size_t read(char* data, std::size_t len) {
        std::size_t given = 0;
        while (given < len) {
            if (out_at_ == out_end_) {
                if (finished_)
                    break;
                deflate_more();
                continue;
            }
            const std::size_t n = std::min(len - given, out_end_ - out_at_);
            std::memcpy(data + given, out_.data() + out_at_, n);
            out_at_ += n;
            given += n;
        }
        return given;
    }

    // Refills the output buffer, taking XML pieces as the deflater asks for them.
    void deflate_more() {
        isal_zstream& z = *z_;
        z.next_out = out_.data();
        z.avail_out = std::uint32_t(out_.size());
        while (z.avail_out > 0 && !finished_) {
            if (z.avail_in == 0 && !z.end_of_stream) {
                const std::string_view piece = reader_->next();
                size_ += piece.size();
                crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const std::uint8_t*>(piece.data()),
                                       piece.size());
                z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(piece.data()));
                z.avail_in = std::uint32_t(piece.size());
                z.end_of_stream = piece.empty();
            }
            const std::uint32_t in_before = z.avail_in, out_before = z.avail_out;
            if (isal_deflate(&z) != COMP_OK)
                throw std::runtime_error("the sheet cannot be compressed");
            if (z.end_of_stream && z.avail_in == 0 && z.internal_state.state == ZSTATE_END) {
                finished_ = true;
            } else if (z.avail_in == in_before && z.avail_out == out_before &&
                       (z.avail_in > 0 || z.end_of_stream)) {
                throw std::runtime_error("the sheet cannot be compressed");
            }
        }
        out_at_ = 0;
        out_end_ = out_.size() - z.avail_out;
    }

    SheetSource xml_;
    std::unique_ptr<ChunkReader> reader_;  // the XML from the other thread
    std::unique_ptr<isal_zstream> z_;
    std::vector<std::uint8_t> level_buf_;
    std::vector<std::uint8_t> out_;  // deflated bytes not yet read
    std::size_t out_at_ = 0, out_end_ = 0;
    std::uint64_t size_ = 0;  // of the XML so far
    std::uint32_t crc_ = 0;
    bool finished_ = false;
    zip_error_t error_;
    std::exception_ptr failure_;
};

// The package's bytes go straight into the file the atomic writer hands us, through this
// source. libzip's own file output would write a temporary file of its own beside that one and
// rename it: a second file that an interrupted run leaves behind, and impossible when the file
// we are given has no name of its own in the folder (an unnamed temporary file).
class FileOutput {
  public:
    explicit FileOutput(std::string path) : path_(std::move(path)) { zip_error_init(&error_); }
    ~FileOutput() { zip_error_fini(&error_); }
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    static zip_int64_t callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<FileOutput*>(ud)->run(data, len, cmd);
    }

  private:
    zip_int64_t fail(int code) {
        zip_error_set(&error_, code, errno);
        return -1;
    }

    zip_int64_t run(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            // Reading: the archive starts empty (it is always created anew).
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_TELL:
            case ZIP_SOURCE_FREE:
            case ZIP_SOURCE_REMOVE:
                return 0;
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t at = zip_source_seek_compute_offset(0, 0, data, len, &error_);
                return at < 0 ? -1 : 0;
            }
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = 0;
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                    ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                    ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE,
                    ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
            default:
                return write_command(data, len, cmd);
        }
    }

    zip_int64_t write_command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_BEGIN_WRITE:
                out_.open(to_path(path_), std::ios::binary | std::ios::trunc);
                return out_ ? 0 : fail(ZIP_ER_OPEN);
            case ZIP_SOURCE_WRITE:
                out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(len));
                return out_ ? static_cast<zip_int64_t>(len) : fail(ZIP_ER_WRITE);
            case ZIP_SOURCE_SEEK_WRITE: {
                auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &error_);
                if (!args)
                    return -1;
                const auto dir = args->whence == SEEK_SET   ? std::ios::beg
                                 : args->whence == SEEK_CUR ? std::ios::cur
                                                            : std::ios::end;
                out_.seekp(args->offset, dir);
                return out_ ? 0 : fail(ZIP_ER_SEEK);
            }
            case ZIP_SOURCE_TELL_WRITE: {
                const auto at = out_.tellp();
                return at < 0 ? fail(ZIP_ER_TELL) : static_cast<zip_int64_t>(at);
            }
            case ZIP_SOURCE_COMMIT_WRITE:
                out_.close();
                return out_ ? 0 : fail(ZIP_ER_WRITE);
            case ZIP_SOURCE_ROLLBACK_WRITE:
                out_.close();
                return 0;
            default:
                zip_error_set(&error_, ZIP_ER_INVAL, 0);
                return -1;
        }
    }

    std::string path_;
    std::ofstream out_;
    zip_error_t error_;
};

[[noreturn]] void fail_writing(const std::string& path, const std::string& what) {
    throw TableError("Cannot write the workbook \"" + path + "\": " + what);
}

void write_package(const DataTable& t, const std::string& path, const std::string& tmp) {
    auto fail = [&](const std::string& what) { fail_writing(path, what); };
    FileOutput output(tmp);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* file = zip_source_function_create(&FileOutput::callback, &output, &error);
    zip_t* za = file ? zip_open_from_source(file, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    if (!za) {
        if (file)
            zip_source_free(file);
        std::string msg = zip_error_strerror(&error);
        zip_error_fini(&error);
        fail(msg);
    }
    zip_error_fini(&error);
    struct Discard {
        zip_t* za;
        ~Discard() {
            if (za)
                zip_discard(za);
        }
    } guard{za};
    auto add = [&](const char* name, zip_source_t* src) {
        if (!src)
            fail(zip_error_strerror(zip_get_error(za)));
        zip_int64_t idx = zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            fail(zip_error_strerror(zip_get_error(za)));
        }
        zip_file_set_mtime(za, zip_uint64_t(idx), 0, 0);
        return zip_uint64_t(idx);
    };
    auto add_text = [&](const char* name, const char* text) {
        add(name, zip_source_buffer(za, text, std::strlen(text), 0));
    };
    add_text("[Content_Types].xml", kContentTypes);
    add_text("_rels/.rels", kRootRels);
    add_text("xl/workbook.xml", kWorkbook);
    add_text("xl/_rels/workbook.xml.rels", kWorkbookRels);
    add_text("xl/styles.xml", kStyles);
    DeflatedSheet sheet(t);
    add("xl/worksheets/sheet1.xml", zip_source_function(za, &DeflatedSheet::callback, &sheet));
    if (zip_close(za) != 0) {
        if (sheet.failure()) {
            try {
                std::rethrow_exception(sheet.failure());
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                fail(e.what());
            }
        }
        fail(zip_error_strerror(zip_get_error(za)));
    }
    guard.za = nullptr;
}

void check_texts(const DataTable& t, const std::string& path) {
    auto fail = [&](std::size_t row, std::size_t col, const char* what) {
        fail_writing(path, "the text for cell " +
                               workbook_detail::cell_name(std::uint32_t(row), std::uint32_t(col)) +
                               what);
    };
    for (std::size_t c = 0; c < t.cols(); ++c) {
        if (!storable_text(t.names()[c]))
            fail(0, c, " is not valid UTF-8");
        const Column& col = t.column(c);
        if (col.kind() != ColumnKind::Text)
            continue;
        for (std::size_t r = 0; r < col.size(); ++r) {
            const Cell cell = col.cell(r);
            if (!cell.is_text())
                continue;
            const std::string_view s = cell.text;
            if (!storable_text(s))
                fail(r + 1, c, " is not valid UTF-8");
            if (s.size() > kMaxCellChars && utf16_length(s) > kMaxCellChars) {
                fail(r + 1, c, " is longer than a cell holds (32,767 characters)");
            }
        }
    }
}

}  // namespace

void write_workbook(const DataTable& t, const std::string& path) {
    if (t.rows() + 1 > kMaxSheetRows) {
        fail_writing(path, std::to_string(t.rows()) + " rows and a header do not fit in a sheet (" +
                               std::to_string(kMaxSheetRows) + " rows at most)");
    }
    if (t.cols() > kMaxSheetColumns) {
        fail_writing(path, std::to_string(t.cols()) + " columns do not fit in a sheet (" +
                               std::to_string(kMaxSheetColumns) + " at most)");
    }
    check_texts(t, path);
    write_atomically(path, [&](const std::string& tmp) { write_package(t, path, tmp); });
}

}  // namespace kelva
