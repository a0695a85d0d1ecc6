#include "table/xlsx_zip.hpp"

#include <zip.h>

#include <atomic>
#include <memory>
#include <vector>

#include "table/workbook_internal.hpp"

namespace kelva::workbook_detail {

namespace {

constexpr std::uint64_t kMaxPartBytes = 4ull << 30;   // inflated size of one part
constexpr std::uint64_t kMaxTotalBytes = 4ull << 30;  // inflated bytes read in all
constexpr std::uint64_t kRatioCheckFrom = 64ull << 20;
constexpr std::uint64_t kMaxRatio = 200;  // inflated / compressed, for parts above 64 MiB
constexpr std::size_t kChunk = std::size_t{1} << 18;
constexpr std::size_t kPipeBuffers = 4;

std::atomic<std::uint64_t> g_parts_inflated_aside{0};

}  // namespace

std::uint64_t parts_inflated_aside() {
    return g_parts_inflated_aside.load();
}

Archive::Archive(const std::string& path, const std::string& name) : name_(name) {
    int err = 0;
    za_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za_)
        fail_open(err);
}

Archive::Archive(std::string_view bytes, const std::string& name) : name_(name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!src) {
        zip_error_fini(&error);
        fail_reading(name_, "out of memory");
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

Archive::~Archive() {
    if (za_)
        zip_discard(za_);
}

std::optional<std::uint64_t> Archive::locate(const std::string& part) const {
    zip_int64_t i = zip_name_locate(za_, part.c_str(), 0);
    if (i < 0)
        i = zip_name_locate(za_, part.c_str(), ZIP_FL_NOCASE);
    if (i < 0)
        return std::nullopt;
    return std::uint64_t(i);
}

bool Archive::check_size(const std::string& part, std::uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za_, index, 0, &st) != 0)
        fail_reading(name_, "the part \"" + part + "\" cannot be read");
    if (!(st.valid & ZIP_STAT_SIZE))
        return false;
    if (st.size > kMaxPartBytes)
        fail_reading(name_, "the part \"" + part + "\" is too large to be read");
    if ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > kRatioCheckFrom &&
        (st.comp_size == 0 || st.size / st.comp_size > kMaxRatio)) {
        fail_reading(name_,
                     "the part \"" + part + "\" is compressed suspiciously well (zip bomb?)");
    }
    return st.size >= read_limits().pipeline_from;
}

void Archive::stream(const std::string& part, const ChunkSink& sink) {
    const auto index = locate(part);
    if (!index)
        fail_reading(name_, "the part \"" + part + "\" is missing");
    const bool large = check_size(part, *index);
    zip_file_t* f = zip_fopen_index(za_, *index, 0);
    if (!f) {
        fail_reading(name_, "the part \"" + part + "\" cannot be opened (" +
                                zip_error_strerror(zip_get_error(za_)) + ")");
    }
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, zip_fclose);
    std::uint64_t part_bytes = 0;
    if (large) {
        ++g_parts_inflated_aside;
        pipe_chunks(
            [&](char* buf, std::size_t size) { return read_chunk(f, part, buf, size, part_bytes); },
            sink, kPipeBuffers, read_limits().pipeline_chunk);
        return;
    }
    std::vector<char> buf(kChunk);
    for (;;) {
        const std::size_t n = read_chunk(f, part, buf.data(), buf.size(), part_bytes);
        if (n == 0)
            break;
        sink(buf.data(), n);
    }
}

// Inflates the next piece of the part into buf (at most `size` bytes); 0 at the end. Keeps the
// bounds on inflated sizes.
std::size_t Archive::read_chunk(zip_file* f, const std::string& part, char* buf, std::size_t size,
                                std::uint64_t& part_bytes) {
    zip_int64_t n = zip_fread(f, buf, size);
    if (n < 0) {
        fail_reading(name_, "the part \"" + part + "\" is damaged (" +
                                zip_error_strerror(zip_file_get_error(f)) + ")");
    }
    part_bytes += std::uint64_t(n);
    total_ += std::uint64_t(n);
    if (part_bytes > kMaxPartBytes || total_ > kMaxTotalBytes)
        fail_reading(name_, "the workbook inflates to too much data (zip bomb?)");
    return std::size_t(n);
}

void Archive::fail_open(int code) const {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string msg = zip_error_strerror(&e);
    zip_error_fini(&e);
    fail_reading(name_, "not a readable .xlsx file (" + msg + ")");
}

}  // namespace kelva::workbook_detail
