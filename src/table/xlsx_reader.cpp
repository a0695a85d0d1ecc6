// Streaming reader of the first sheet of an .xlsx workbook (a zip of XML parts).
//
// The sheet is never held as a document: its XML is inflated in chunks and fed to expat, and
// each cell goes straight into the column it belongs to. The shared-string table is the only
// part kept whole.
//
// Cell values:
//   n (or no type)  number; a whole number that fits in 64 bits becomes an integer, so that a
//                   column of whole numbers is an integer column.
//   s               shared string; inlineStr: the text of <is>; str: the cached text of a formula.
//   b               the text "TRUE" or "FALSE" (as the spreadsheet shows it; kept as text so
//                   that it never takes part in arithmetic by accident).
//   e               error values (#DIV/0!, #N/A, ...) read as empty, like a not-available marker.
//   d               an ISO 8601 date text, kept as text.
// Formula cells give their cached value (<f> is ignored). Numbers shown as dates stay the
// numbers they are (serial day numbers); the reader does not look at number formats.
//
// Untrusted input: no DTD is accepted (so no entity can expand), and the inflated size of each
// part and of all parts together is bounded, as is the inflation ratio of large parts.
#include <expat.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "table/number_text.hpp"
#include "table/workbook_internal.hpp"

namespace kelva::workbook_detail {

namespace {

constexpr std::uint64_t kMaxPartBytes = 4ull << 30;   // inflated size of one part
constexpr std::uint64_t kMaxTotalBytes = 4ull << 30;  // inflated bytes read in all
constexpr std::uint64_t kRatioCheckFrom = 64ull << 20;
constexpr std::uint64_t kMaxRatio = 200;  // inflated / compressed, for parts above 64 MiB
constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxCols = 16384;

[[noreturn]] void fail(const std::string& name, const std::string& what) {
    throw TableError("Cannot read the workbook \"" + name + "\": " + what);
}

// ---------------------------------------------------------------- zip access

class Archive {
  public:
    Archive(const std::string& path, const std::string& name) : name_(name) {
        int err = 0;
        za_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
        if (!za_)
            fail_open(err);
    }
    Archive(std::string_view bytes, const std::string& name) : name_(name) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!src) {
            zip_error_fini(&error);
            fail(name_, "out of memory");
        }
        za_ = zip_open_from_source(src, ZIP_RDONLY, &error);
        if (!za_) {
            int code = zip_error_code_zip(&error);
            zip_source_free(src);
            zip_error_fini(&error);
            fail_open(code);
        }
        zip_error_fini(&error);
    }
    ~Archive() {
        if (za_)
            zip_discard(za_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    std::optional<zip_uint64_t> locate(const std::string& entry) const {
        zip_int64_t i = zip_name_locate(za_, entry.c_str(), 0);
        if (i < 0)
            i = zip_name_locate(za_, entry.c_str(), ZIP_FL_NOCASE);
        if (i < 0)
            return std::nullopt;
        return zip_uint64_t(i);
    }

    // Inflates one part chunk by chunk into `sink`, within the size bounds.
    void stream(const std::string& entry,
                const std::function<void(const char*, std::size_t)>& sink) {
        auto index = locate(entry);
        if (!index)
            fail(name_, "the part \"" + entry + "\" is missing");
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za_, *index, 0, &st) != 0) {
            fail(name_, "the part \"" + entry + "\" cannot be read");
        }
        if (st.valid & ZIP_STAT_SIZE) {
            if (st.size > kMaxPartBytes) {
                fail(name_, "the part \"" + entry + "\" is too large to be read");
            }
            if ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > kRatioCheckFrom &&
                (st.comp_size == 0 || st.size / st.comp_size > kMaxRatio)) {
                fail(name_,
                     "the part \"" + entry + "\" is compressed suspiciously well (zip bomb?)");
            }
        }
        zip_file_t* f = zip_fopen_index(za_, *index, 0);
        if (!f) {
            fail(name_, "the part \"" + entry + "\" cannot be opened (" +
                            zip_error_strerror(zip_get_error(za_)) + ")");
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, zip_fclose);
        if ((st.valid & ZIP_STAT_SIZE) && st.size >= kPipelineFrom) {
            stream_pipelined(f, entry, sink);
            return;
        }
        std::vector<char> buf(kChunk);
        std::uint64_t part = 0;
        for (;;) {
            const std::size_t n = read_chunk(f, entry, buf.data(), part);
            if (n == 0)
                break;
            sink(buf.data(), n);
        }
    }

  private:
    static constexpr std::size_t kChunk = std::size_t{1} << 18;
    // Large parts are inflated on a thread of their own while the caller parses what is ready.
    static constexpr std::uint64_t kPipelineFrom = std::uint64_t{4} << 20;
    static constexpr std::size_t kPipeChunk = std::size_t{1} << 20;
    static constexpr std::size_t kPipeBuffers = 4;

    // Inflates the next piece of the part into buf (at most `size` bytes); 0 at the end.
    // Keeps the bounds on inflated sizes.
    std::size_t read_chunk(zip_file_t* f, const std::string& entry, char* buf, std::uint64_t& part,
                           std::size_t size = kChunk) {
        zip_int64_t n = zip_fread(f, buf, size);
        if (n < 0) {
            fail(name_, "the part \"" + entry + "\" is damaged (" +
                            zip_error_strerror(zip_file_get_error(f)) + ")");
        }
        part += std::uint64_t(n);
        total_ += std::uint64_t(n);
        if (part > kMaxPartBytes || total_ > kMaxTotalBytes)
            fail(name_, "the workbook inflates to too much data (zip bomb?)");
        return std::size_t(n);
    }

    // The inflating thread fills buffers from a small pool; the caller takes them in order,
    // hands each to sink and gives it back. Either side stops the other on a failure.
    void stream_pipelined(zip_file_t* f, const std::string& entry,
                          const std::function<void(const char*, std::size_t)>& sink) {
        struct Filled {
            std::size_t buffer;
            std::size_t size;
        };
        std::vector<std::vector<char>> buffers(kPipeBuffers, std::vector<char>(kPipeChunk));
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::size_t> free_list;
        std::deque<Filled> filled;
        bool done = false, cancel = false;
        std::exception_ptr error;
        for (std::size_t i = 0; i < kPipeBuffers; ++i)
            free_list.push_back(i);

        std::thread inflater([&] {
            std::uint64_t part = 0;
            try {
                for (;;) {
                    std::size_t b = 0;
                    {
                        std::unique_lock lock(m);
                        cv.wait(lock, [&] { return cancel || !free_list.empty(); });
                        if (cancel)
                            break;
                        b = free_list.front();
                        free_list.pop_front();
                    }
                    const std::size_t n = read_chunk(f, entry, buffers[b].data(), part, kPipeChunk);
                    std::lock_guard lock(m);
                    if (n == 0)
                        break;
                    filled.push_back({b, n});
                    cv.notify_all();
                }
            } catch (...) {
                std::lock_guard lock(m);
                error = std::current_exception();
            }
            std::lock_guard lock(m);
            done = true;
            cv.notify_all();
        });
        // However the parsing ends, the inflating thread is stopped and waited for.
        struct Join {
            std::thread& t;
            std::mutex& m;
            std::condition_variable& cv;
            bool& cancel;
            ~Join() {
                {
                    std::lock_guard lock(m);
                    cancel = true;
                }
                cv.notify_all();
                t.join();
            }
        } join{inflater, m, cv, cancel};

        for (;;) {
            Filled next{};
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return done || !filled.empty(); });
                if (filled.empty()) {
                    if (error)
                        std::rethrow_exception(error);
                    break;
                }
                next = filled.front();
                filled.pop_front();
            }
            sink(buffers[next.buffer].data(), next.size);
            std::lock_guard lock(m);
            free_list.push_back(next.buffer);
            cv.notify_all();
        }
    }

    [[noreturn]] void fail_open(int code) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string msg = zip_error_strerror(&e);
        zip_error_fini(&e);
        fail(name_, "not a readable .xlsx file (" + msg + ")");
    }

    std::string name_;
    zip_t* za_ = nullptr;
    std::uint64_t total_ = 0;
};

// ---------------------------------------------------------------- XML access

// Names are matched by their local part: "x:row" and "row" are the same element, whatever
// prefix a writer bound to the spreadsheet namespace. (Resolving namespaces in expat would cost
// a good part of the reading time; no part of a workbook uses one local name in two meanings.)
std::string_view local_name(const XML_Char* n) {
    const char* local = n;
    const char* p = n;
    for (; *p; ++p) {
        if (*p == ':')
            local = p + 1;
    }
    return std::string_view(local, std::size_t(p - local));
}

// Attribute by local name; `prefixed` asks for an attribute with a prefix (r:id).
const char* attribute(const XML_Char** atts, std::string_view local, bool prefixed = false) {
    for (int i = 0; atts[i]; i += 2) {
        const char* n = atts[i];
        // Most names differ from the one asked for in their first byte.
        if (!prefixed && !local.empty() && n[0] != local.front())
            continue;
        const std::string_view whole(n);
        auto p = whole.rfind(':');
        if (prefixed != (p != std::string_view::npos))
            continue;
        if (p != std::string_view::npos && whole.substr(0, p) == "xmlns")
            continue;
        if ((p == std::string_view::npos ? whole : whole.substr(p + 1)) == local)
            return atts[i + 1];
    }
    return nullptr;
}

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const XML_Char** atts) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(const char*, std::size_t) {}
};

class XmlStream {
  public:
    XmlStream(XmlHandler& h, std::string name, std::string part)
        : h_(h), name_(std::move(name)), part_(std::move(part)) {
        p_ = XML_ParserCreate(nullptr);
        if (!p_)
            fail(name_, "out of memory");
        XML_SetUserData(p_, this);
        XML_SetParamEntityParsing(p_, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetStartDoctypeDeclHandler(p_, &XmlStream::on_doctype);
        XML_SetEntityDeclHandler(p_, &XmlStream::on_entity);
        XML_SetElementHandler(p_, &XmlStream::on_start, &XmlStream::on_end);
        XML_SetCharacterDataHandler(p_, &XmlStream::on_text);
    }
    ~XmlStream() { XML_ParserFree(p_); }
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    void feed(const char* data, std::size_t n, bool final) {
        while (n > 0 || final) {
            int chunk = int(std::min<std::size_t>(n, 1 << 30));
            if (XML_Parse(p_, data, chunk, final && std::size_t(chunk) == n) != XML_STATUS_OK) {
                raise();
            }
            data += chunk;
            n -= std::size_t(chunk);
            if (n == 0)
                break;
        }
    }

  private:
    [[noreturn]] void raise() {
        if (error_)
            std::rethrow_exception(error_);
        if (doctype_)
            fail(name_, "the part \"" + part_ + "\" declares a DTD, which is not allowed");
        fail(name_, "the part \"" + part_ + "\" is not well-formed XML (line " +
                        std::to_string(XML_GetCurrentLineNumber(p_)) + ": " +
                        XML_ErrorString(XML_GetErrorCode(p_)) + ")");
    }
    void stop_with(std::exception_ptr e) {
        if (!error_)
            error_ = e;
        XML_StopParser(p_, XML_FALSE);
    }
    static void on_doctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto* self = static_cast<XmlStream*>(ud);
        self->doctype_ = true;
        XML_StopParser(self->p_, XML_FALSE);
    }
    static void on_entity(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
        auto* self = static_cast<XmlStream*>(ud);
        self->doctype_ = true;
        XML_StopParser(self->p_, XML_FALSE);
    }
    static void on_start(void* ud, const XML_Char* name, const XML_Char** atts) {
        auto* self = static_cast<XmlStream*>(ud);
        if (self->error_)
            return;
        try {
            self->h_.start(local_name(name), atts);
        } catch (...) {
            self->stop_with(std::current_exception());
        }
    }
    static void on_end(void* ud, const XML_Char* name) {
        auto* self = static_cast<XmlStream*>(ud);
        if (self->error_)
            return;
        try {
            self->h_.end(local_name(name));
        } catch (...) {
            self->stop_with(std::current_exception());
        }
    }
    static void on_text(void* ud, const XML_Char* s, int len) {
        auto* self = static_cast<XmlStream*>(ud);
        if (self->error_)
            return;
        try {
            self->h_.text(s, std::size_t(len));
        } catch (...) {
            self->stop_with(std::current_exception());
        }
    }

    XmlHandler& h_;
    std::string name_;
    std::string part_;
    XML_Parser p_ = nullptr;
    std::exception_ptr error_;
    bool doctype_ = false;
};

void parse_part(Archive& za, const std::string& name, const std::string& part, XmlHandler& h) {
    XmlStream xml(h, name, part);
    za.stream(part, [&](const char* d, std::size_t n) { xml.feed(d, n, false); });
    xml.feed(nullptr, 0, true);
}

// ---------------------------------------------------------------- text escapes

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The value of "_xHHHH_" at s[i], or -1.
int escape_at(const std::string& s, std::size_t i) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_')
        return -1;
    int v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        char c = s[k];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// Spreadsheet texts write characters that XML cannot hold (control characters, CR) as
// "_xHHHH_" (UTF-16 code units); "_x005F_" stands for a literal "_". Undone in place.
std::string& unescape_xstring(std::string& s) {
    if (s.find("_x") == std::string::npos)
        return s;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        int v = escape_at(s, i);
        if (v < 0) {
            out.push_back(s[i++]);
            continue;
        }
        std::uint32_t cp = std::uint32_t(v);
        i += 7;
        if (cp >= 0xD800 && cp < 0xDC00) {
            int lo = escape_at(s, i);
            if (lo >= 0xDC00 && lo < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (std::uint32_t(lo) - 0xDC00);
                i += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        append_utf8(out, cp);
    }
    s.swap(out);
    return s;
}

// ---------------------------------------------------------------- package structure

struct Relationship {
    std::string target;  // resolved part name
    std::string type;
};

std::string folder_of(const std::string& part) {
    auto p = part.rfind('/');
    return p == std::string::npos ? std::string() : part.substr(0, p);
}

// Part name of a relationship target: "/x/y" is taken from the package root, anything else
// relative to the folder of the part that holds the relationship; "." and ".." are resolved.
std::string resolve_target(const std::string& base_folder, const std::string& target) {
    std::string joined = !target.empty() && target[0] == '/'
                             ? target.substr(1)
                             : (base_folder.empty() ? target : base_folder + "/" + target);
    std::vector<std::string> segs;
    std::size_t start = 0;
    while (start <= joined.size()) {
        auto end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (!segs.empty())
                segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(std::move(seg));
        }
        start = end + 1;
    }
    std::string out;
    for (auto& s : segs)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

class RelsHandler : public XmlHandler {
  public:
    explicit RelsHandler(std::string base) : base_(std::move(base)) {}
    std::map<std::string, Relationship> rels;
    std::vector<std::string> order;

    void start(std::string_view name, const XML_Char** atts) override {
        if (name != "Relationship")
            return;
        const char* id = attribute(atts, "Id");
        const char* target = attribute(atts, "Target");
        const char* type = attribute(atts, "Type");
        const char* mode = attribute(atts, "TargetMode");
        if (!id || !target)
            return;
        if (mode && std::string_view(mode) == "External")
            return;
        if (rels.count(id))
            return;
        rels[id] = Relationship{resolve_target(base_, target), type ? type : ""};
        order.emplace_back(id);
    }
    void end(std::string_view) override {}

  private:
    std::string base_;
};

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

class WorkbookHandler : public XmlHandler {
  public:
    std::vector<std::string> sheet_ids;  // r:id of each <sheet>, in order
    void start(std::string_view name, const XML_Char** atts) override {
        if (name != "sheet")
            return;
        const char* id = attribute(atts, "id", true);
        sheet_ids.emplace_back(id ? id : "");
    }
    void end(std::string_view) override {}
};

class SharedStringsHandler : public XmlHandler {
  public:
    explicit SharedStringsHandler(std::string file)
        : file_(std::move(file)), max_(read_limits().max_shared_strings) {}
    std::vector<std::string> strings;

    void start(std::string_view name, const XML_Char**) override {
        if (name == "si") {
            in_si_ = true;
            buf_.clear();
        } else if (name == "rPh") {
            ++rph_;
        } else if (name == "t" && in_si_ && rph_ == 0) {
            in_t_ = true;
        }
    }
    void end(std::string_view name) override {
        if (name == "si") {
            if (strings.size() >= max_) {
                throw TableError("Cannot read the workbook \"" + file_ +
                                 "\": its shared-string table is too large to be read");
            }
            unescape_xstring(buf_);
            strings.push_back(std::move(buf_));
            buf_.clear();
            in_si_ = false;
        } else if (name == "rPh") {
            if (rph_ > 0)
                --rph_;
        } else if (name == "t") {
            in_t_ = false;
        }
    }
    void text(const char* s, std::size_t n) override {
        if (in_t_)
            buf_.append(s, n);
    }

  private:
    std::string file_;
    std::uint64_t max_;
    bool in_si_ = false;
    bool in_t_ = false;
    int rph_ = 0;
    std::string buf_;
};

// ---------------------------------------------------------------- the sheet

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> parse_uint(std::string_view s) {
    s = trim(s);
    if (s.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

// A number cell, parsed straight from its text. False if the text is not a number.
bool put_number(SheetBuilder& out, std::uint32_t col, std::string_view s) {
    std::int64_t i = 0;
    double d = 0;
    switch (parse_number_to(s, i, d, kWorkbookNumberRules)) {
        case NumberKind::Integer:
            out.cell_int(col, i);
            return true;
        case NumberKind::Float:
            out.cell_number(col, d);
            return true;
        case NumberKind::None:
            break;
    }
    return false;
}

class SheetHandler : public XmlHandler {
  public:
    SheetHandler(SheetBuilder& out, const std::vector<std::string>& shared)
        : out_(out), shared_(shared) {}

    void start(std::string_view name, const XML_Char** atts) override {
        if (!in_data_) {
            if (name == "sheetData") {
                in_data_ = true;
            } else if (name == "dimension") {
                // "A1:J5001": room for that many rows is made at once (a hint only).
                if (const char* ref = attribute(atts, "ref")) {
                    std::string_view r(ref);
                    auto colon = r.find(':');
                    std::string_view last =
                        colon == std::string_view::npos ? r : r.substr(colon + 1);
                    std::size_t i = 0;
                    while (i < last.size() && !(last[i] >= '0' && last[i] <= '9'))
                        ++i;
                    if (auto n = parse_uint(last.substr(i)); n && *n <= kMaxRows)
                        out_.expect_rows(std::size_t(*n));
                }
            }
            return;
        }
        if (in_cell_) {
            if (name == "v") {
                in_v_ = true;
                has_v_ = true;
            } else if (name == "is") {
                in_is_ = true;
                has_is_ = true;
            } else if (name == "rPh") {
                ++rph_;
            } else if (name == "t" && in_is_ && rph_ == 0) {
                in_t_ = true;
            }
            return;
        }
        if (name == "c") {
            if (in_row_)
                start_cell(atts);
        } else if (name == "row") {
            std::uint64_t row = have_row_ ? std::uint64_t(row_) + 1 : 0;
            if (const char* r = attribute(atts, "r")) {
                auto n = parse_uint(r);
                if (!n || *n == 0)
                    out_.fail("row number \"" + std::string(r) + "\" is not valid");
                row = *n - 1;
            }
            if (row >= kMaxRows)
                out_.fail("row " + std::to_string(row + 1) + " is beyond the last row of a sheet");
            row_ = std::uint32_t(row);
            have_row_ = true;
            in_row_ = true;
            next_col_ = 0;
            out_.begin_row(row_);
        }
    }

    void end(std::string_view name) override {
        if (!in_data_)
            return;
        if (in_cell_) {
            if (name == "c") {
                in_cell_ = false;
                put_value();
            } else if (name == "v") {
                in_v_ = false;
            } else if (name == "is") {
                in_is_ = false;
            } else if (name == "rPh") {
                if (rph_ > 0)
                    --rph_;
            } else if (name == "t") {
                in_t_ = false;
            }
            return;
        }
        if (name == "row") {
            in_row_ = false;
            out_.end_row();
        } else if (name == "sheetData") {
            in_data_ = false;
        }
    }

    void text(const char* s, std::size_t n) override {
        if (in_v_) {
            v_.append(s, n);
        } else if (in_t_) {
            is_.append(s, n);
        }
    }

  private:
    // The cell types of the t attribute; anything else is kept as text (Other).
    enum class Type { Number, Shared, InlineStr, Bool, Error, Other };

    static Type type_of(const char* t) {
        if (!t)
            return Type::Number;
        const std::string_view v(t);
        if (v == "s")
            return Type::Shared;
        if (v == "n")
            return Type::Number;
        if (v == "inlineStr")
            return Type::InlineStr;
        if (v == "b")
            return Type::Bool;
        if (v == "e")
            return Type::Error;
        return Type::Other;
    }

    void start_cell(const XML_Char** atts) {
        in_cell_ = true;
        has_v_ = has_is_ = in_v_ = in_is_ = in_t_ = false;
        rph_ = 0;
        v_.clear();
        is_.clear();
        col_ = next_col_;
        const char* ref = nullptr;
        const char* type = nullptr;
        for (int i = 0; atts[i]; i += 2) {
            const std::string_view n = local_name(atts[i]);
            if (n == "r") {
                if (!ref && atts[i] == n.data())  // the unprefixed one
                    ref = atts[i + 1];
            } else if (n == "t") {
                if (!type && atts[i] == n.data())
                    type = atts[i + 1];
            }
        }
        if (ref)
            col_ = parse_ref(ref);
        if (col_ >= kMaxCols)
            out_.fail("cell " + cell_name(row_, col_) + " is beyond the last column of a sheet");
        next_col_ = col_ + 1;
        type_ = type_of(type);
    }

    std::uint32_t parse_ref(std::string_view ref) {
        std::uint64_t col = 0;
        std::size_t i = 0;
        while (i < ref.size() &&
               ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
            char c = char(ref[i] & ~0x20);
            col = col * 26 + std::uint64_t(c - 'A' + 1);
            if (col > kMaxCols)
                out_.fail("cell reference \"" + std::string(ref) +
                          "\" is beyond the last column of a sheet");
            ++i;
        }
        // The row part: digits only, the common case, without going through parse_uint.
        std::uint64_t row = 0;
        std::size_t k = i;
        while (k < ref.size() && k - i < 10 && ref[k] >= '0' && ref[k] <= '9')
            row = row * 10 + std::uint64_t(ref[k++] - '0');
        if (k != ref.size() || k == i) {
            auto r = parse_uint(ref.substr(i));
            row = r ? *r : 0;
        }
        if (i == 0 || row == 0)
            out_.fail("cell reference \"" + std::string(ref) + "\" is not valid");
        if (row - 1 != row_) {
            out_.fail("cell " + std::string(ref) + " lies in row " +
                      std::to_string(std::uint64_t(row_) + 1));
        }
        return std::uint32_t(col - 1);
    }

    void put_value() {
        auto where = [&] { return cell_name(row_, col_); };
        switch (type_) {
            case Type::InlineStr:
                if (has_is_) {
                    out_.cell_text(col_, unescape_xstring(is_));
                } else if (has_v_) {
                    out_.cell_text(col_, unescape_xstring(v_));
                } else {
                    out_.cell(col_, Value{});
                }
                return;
            case Type::Number:
            case Type::Shared:
            case Type::Bool:
            case Type::Error:
            case Type::Other:
                break;
        }
        if (!has_v_) {
            // A cell with only a style (or an empty formula result) holds nothing.
            if (has_is_) {
                out_.cell_text(col_, is_);
            } else {
                out_.cell(col_, Value{});
            }
            return;
        }
        switch (type_) {
            case Type::Number:
                if (trim(v_).empty()) {
                    out_.cell(col_, Value{});
                } else if (!put_number(out_, col_, v_)) {
                    out_.fail("cell " + where() + " holds \"" + v_ + "\", which is not a number");
                }
                return;
            case Type::Shared: {
                std::uint64_t idx = 0;
                auto [p, ec] = std::from_chars(v_.data(), v_.data() + v_.size(), idx);
                if (ec != std::errc() || p != v_.data() + v_.size()) {
                    auto parsed = parse_uint(v_);  // with blanks around it
                    if (!parsed)
                        out_.fail("cell " + where() + " refers to the shared string \"" + v_ +
                                  "\", which is not a number");
                    idx = *parsed;
                }
                if (idx >= shared_.size()) {
                    out_.fail("cell " + where() + " refers to shared string " +
                              std::to_string(idx) + ", but the workbook has only " +
                              std::to_string(shared_.size()));
                }
                out_.cell_text_ref(col_, shared_[idx]);
                return;
            }
            case Type::Bool: {
                auto t = trim(v_);
                if (t == "1" || t == "true") {
                    out_.cell_text(col_, "TRUE");
                } else if (t == "0" || t == "false") {
                    out_.cell_text(col_, "FALSE");
                } else {
                    out_.fail("cell " + where() + " holds \"" + v_ +
                              "\", which is not a truth value");
                }
                return;
            }
            case Type::Error:
                out_.cell(col_, Value{});
                return;
            case Type::InlineStr:
            case Type::Other:
                break;
        }
        // str (formula text), d (ISO date) and anything unknown: the text as it stands.
        out_.cell_text(col_, unescape_xstring(v_));
    }

    SheetBuilder& out_;
    const std::vector<std::string>& shared_;
    bool in_data_ = false, in_row_ = false, in_cell_ = false;
    bool in_v_ = false, in_is_ = false, in_t_ = false, has_v_ = false, has_is_ = false;
    int rph_ = 0;
    bool have_row_ = false;
    std::uint32_t row_ = 0, col_ = 0, next_col_ = 0;
    Type type_ = Type::Number;
    std::string v_, is_;
};

DataTable read_package(Archive& za, const std::string& name) {
    // The workbook part, named by the package relationships (normally xl/workbook.xml).
    std::string workbook = "xl/workbook.xml";
    if (za.locate("_rels/.rels")) {
        RelsHandler root("");
        parse_part(za, name, "_rels/.rels", root);
        for (auto& id : root.order) {
            auto& rel = root.rels[id];
            if (ends_with(rel.type, "/officeDocument")) {
                workbook = rel.target;
                break;
            }
        }
    }
    if (!za.locate(workbook))
        fail(name, "it holds no workbook (is it an .xlsx file?)");

    WorkbookHandler wb;
    parse_part(za, name, workbook, wb);

    const std::string base = folder_of(workbook);
    const std::string rels_part = (base.empty() ? "" : base + "/") + "_rels/" +
                                  workbook.substr(workbook.rfind('/') + 1) + ".rels";
    RelsHandler rels(base);
    if (za.locate(rels_part))
        parse_part(za, name, rels_part, rels);

    std::string sheet;
    for (auto& id : wb.sheet_ids) {
        auto it = rels.rels.find(id);
        if (it == rels.rels.end())
            continue;
        if (!it->second.type.empty() && !ends_with(it->second.type, "/worksheet"))
            continue;
        sheet = it->second.target;
        break;
    }
    if (sheet.empty())
        fail(name, "it holds no worksheet");
    if (!za.locate(sheet))
        fail(name, "its first sheet \"" + sheet + "\" is missing");

    SharedStringsHandler sst(name);
    std::string sst_part;
    for (auto& id : rels.order) {
        if (ends_with(rels.rels[id].type, "/sharedStrings")) {
            sst_part = rels.rels[id].target;
            break;
        }
    }
    if (sst_part.empty() && za.locate(resolve_target(base, "sharedStrings.xml"))) {
        sst_part = resolve_target(base, "sharedStrings.xml");
    }
    if (!sst_part.empty() && za.locate(sst_part))
        parse_part(za, name, sst_part, sst);

    SheetBuilder out(name);
    SheetHandler sh(out, sst.strings);
    parse_part(za, name, sheet, sh);
    return out.finish();
}

}  // namespace

DataTable read_xlsx_file(const std::string& path, const std::string& name) {
    Archive za(path, name);
    return read_package(za, name);
}

DataTable parse_sheet_xml(std::string_view sheet, std::string_view shared_strings,
                          const std::string& name) {
    SharedStringsHandler sst(name);
    if (!shared_strings.empty()) {
        XmlStream xml(sst, name, "sharedStrings.xml");
        xml.feed(shared_strings.data(), shared_strings.size(), true);
    }
    SheetBuilder out(name);
    SheetHandler sh(out, sst.strings);
    XmlStream xml(sh, name, "sheet1.xml");
    xml.feed(sheet.data(), sheet.size(), true);
    return out.finish();
}

std::string read_xlsx_part(const std::string& path, const std::string& part) {
    Archive za(path, path);
    std::string out;
    za.stream(part, [&](const char* d, std::size_t n) { out.append(d, n); });
    return out;
}

DataTable read_xlsx_memory(std::string_view bytes, const std::string& name) {
    Archive za(bytes, name);
    return read_package(za, name);
}

}  // namespace kelva::workbook_detail
