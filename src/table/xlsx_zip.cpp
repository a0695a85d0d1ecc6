/*
 * Opens an .xlsx workbook, which is a zip archive, from a file path or from bytes in memory
 * through libzip, and streams one named part at a time to a caller's sink. Deflated and stored
 * parts are read raw from libzip and inflated with ISA-L here, checking their length and CRC-32
 * against the recorded values. Any other part is decoded by libzip itself. Every piece read passes
 * through Archive::count, which bounds the bytes of one part and of all parts read from the
 * archive, and recorded sizes are checked before reading starts. Parts at or above
 * read_limits().pipeline_from go through pipe_chunks, and a process-wide counter tallies them.
 */
#include "table/xlsx_zip.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>

#include <atomic>
#include <memory>
#include <vector>

#include "table/workbook_internal.hpp"

namespace kelva::workbook_detail {

namespace {

constexpr std::uint64_t kMaxPartBytes = 4ull << 30;   // inflated size of one part
constexpr std::uint64_t kMaxTotalBytes = 4ull << 30;  // inflated bytes read in all
// The ratio check applies only above 64 MiB, so small parts that compress very well, such as
// sheets of repeated cells, still pass.
constexpr std::uint64_t kRatioCheckFrom = 64ull << 20;
constexpr std::uint64_t kMaxRatio = 200;  // inflated / compressed, for parts above 64 MiB
// Buffer size for parts streamed inline on the calling thread (256 KiB).
constexpr std::size_t kChunk = std::size_t{1} << 18;
// Number of buffers handed to pipe_chunks for large parts.
constexpr std::size_t kPipeBuffers = 4;

constexpr std::size_t kInChunk = std::size_t{1} << 17;  // compressed bytes read at a time

// Atomic, so increments and loads from several threads streaming at once do not race.
std::atomic<std::uint64_t> g_parts_inflated_aside{0};

}  // namespace

std::uint64_t parts_inflated_aside() {
    return g_parts_inflated_aside.load();
}

// On failure the libzip error code goes to fail_open, which does not return.
Archive::Archive(const std::string& path, const std::string& name) : name_(name) {
    int err = 0;
    za_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za_)
        fail_open(err);
}

Archive::Archive(std::string_view bytes, const std::string& name) : name_(name) {
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 means libzip never frees the bytes, so they must stay valid for the Archive's
    // lifetime.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!src) {
        zip_error_fini(&error);
        fail_reading(name_, "out of memory");
    }
    // On success the archive owns src; on failure it is still the caller's, hence the free below.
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
    // Tries the exact name first, then ignores case, so a lookup of "xl/workbook.xml" also finds
    // an entry stored as "xl/Workbook.xml".
    zip_int64_t i = zip_name_locate(za_, part.c_str(), 0);
    if (i < 0)
        i = zip_name_locate(za_, part.c_str(), ZIP_FL_NOCASE);
    if (i < 0)
        return std::nullopt;
    return std::uint64_t(i);
}

namespace {

// Refuses a part whose recorded size is beyond the bounds.
void check_size(const std::string& name, const std::string& part, const zip_stat_t& st) {
    // Without a recorded size nothing is checked here; Archive::count still bounds the bytes
    // actually read.
    if (!(st.valid & ZIP_STAT_SIZE))
        return;
    if (st.size > kMaxPartBytes)
        fail_reading(name, "the part \"" + part + "\" is too large to be read");
    // Integer division: 100 MiB from 400 KiB gives 256 and fails, while 100 MiB from 1 MiB gives
    // 100 and passes; a compressed size of 0 also fails.
    if ((st.valid & ZIP_STAT_COMP_SIZE) && st.size > kRatioCheckFrom &&
        (st.comp_size == 0 || st.size / st.comp_size > kMaxRatio)) {
        fail_reading(name, "the part \"" + part + "\" is compressed suspiciously well (zip bomb?)");
    }
}

const char* inflate_error(int rc) {
    switch (rc) {
        case ISAL_INVALID_BLOCK:
            return "invalid deflate block";
        case ISAL_INVALID_SYMBOL:
            return "invalid deflate code";
        case ISAL_INVALID_LOOKBACK:
            return "invalid back-reference distance";
        default:
            return "the compressed data cannot be inflated";
    }
}

}  // namespace

// One part, read piece by piece. Deflated and stored parts come from libzip as they lie in the
// file and are inflated and checked here: the inflated bytes must be as many as recorded and
// have the recorded CRC-32. Any other method (or an encrypted part) goes through libzip whole.
class Archive::PartReader {
  public:
    PartReader(Archive& archive, const std::string& part, std::uint64_t index)
        : a_(archive), part_(part) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(a_.za_, index, 0, &st) != 0)
            fail_reading(a_.name_, "the part \"" + part + "\" cannot be read");
        check_size(a_.name_, part, st);
        // A part with no recorded size is never treated as large.
        large_ = (st.valid & ZIP_STAT_SIZE) && st.size >= read_limits().pipeline_from;
        constexpr auto kKnown =
            ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        // Only an unencrypted part with all four fields known is decoded here; otherwise mode_
        // stays Libzip.
        if ((st.valid & kKnown) == kKnown && st.encryption_method == ZIP_EM_NONE) {
            if (st.comp_method == ZIP_CM_DEFLATE) {
                mode_ = Mode::Deflated;
            } else if (st.comp_method == ZIP_CM_STORE) {
                mode_ = Mode::Stored;
            }
        }
        size_ = st.size;
        crc_ = st.crc;
        if (mode_ == Mode::Deflated) {
            inflater_ = std::make_unique<inflate_state>();
            isal_inflate_init(inflater_.get());
            inflater_->crc_flag = ISAL_GZIP_NO_HDR;  // keeps the CRC-32 of what it inflates
            in_.resize(kInChunk);
        }
        // ZIP_FL_COMPRESSED yields the bytes as they lie in the archive, so stored parts need no
        // decoding and deflated ones feed ISA-L.
        f_ = zip_fopen_index(a_.za_, index, mode_ == Mode::Libzip ? 0 : ZIP_FL_COMPRESSED);
        if (!f_) {
            fail_reading(a_.name_, "the part \"" + part + "\" cannot be opened (" +
                                       zip_error_strerror(zip_get_error(a_.za_)) + ")");
        }
    }

    ~PartReader() { zip_fclose(f_); }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // Whether the part is large enough to be inflated on a thread of its own.
    bool large() const { return large_; }

    // The next piece of the part, at most `size` bytes at buf; 0 at the end, once the part has
    // proved whole. Keeps the bounds on inflated sizes.
    std::size_t read(char* buf, std::size_t size) {
        std::size_t n = 0;
        switch (mode_) {
            case Mode::Libzip:
                n = read_raw(buf, size);
                break;
            case Mode::Stored:
                n = read_raw(buf, size);
                // Running CRC-32 over the bytes handed out so far.
                crc_so_far_ = crc32_gzip_refl(crc_so_far_, reinterpret_cast<std::uint8_t*>(buf), n);
                break;
            case Mode::Deflated:
                n = inflate_into(reinterpret_cast<std::uint8_t*>(buf), size);
                crc_so_far_ = inflater_->crc;
                break;
        }
        // Counted before the checks, so the size bounds hold in Libzip mode too.
        a_.count(n, bytes_);
        if (mode_ != Mode::Libzip) {
            if (bytes_ > size_)
                damaged("it inflates to more than its recorded size");
            // The checks against the recorded size and CRC happen only at the final zero-length
            // read, so a caller that stops early never runs them.
            if (n == 0 && bytes_ != size_)
                damaged("it inflates to less than its recorded size");
            if (n == 0 && crc_so_far_ != crc_)
                damaged("CRC error");
        }
        return n;
    }

  private:
    enum class Mode { Deflated, Stored, Libzip };

    std::size_t read_raw(char* buf, std::size_t size) {
        const zip_int64_t n = zip_fread(f_, buf, size);
        if (n < 0)
            damaged(zip_error_strerror(zip_file_get_error(f_)));
        return std::size_t(n);
    }

    std::size_t inflate_into(std::uint8_t* out, std::size_t size) {
        inflate_state& z = *inflater_;
        z.next_out = out;
        // avail_out is 32-bit, so a larger request is served in part.
        z.avail_out = std::uint32_t(std::min<std::size_t>(size, UINT32_MAX));
        const std::uint32_t room = z.avail_out;
        // Runs until the output is full or the final deflate block is done; after that, every call
        // returns 0.
        while (z.avail_out > 0 && z.block_state != ISAL_BLOCK_FINISH) {
            // Refills only once ISA-L has taken all the input; a zero-length read marks the end of
            // the compressed bytes.
            if (z.avail_in == 0 && !in_end_) {
                const std::size_t got = read_raw(reinterpret_cast<char*>(in_.data()), in_.size());
                in_end_ = got == 0;
                z.next_in = in_.data();
                z.avail_in = std::uint32_t(got);
            }
            const std::uint32_t in_before = z.avail_in, out_before = z.avail_out;
            const int rc = isal_inflate(&z);
            if (rc != ISAL_DECOMP_OK)
                damaged(inflate_error(rc));
            // No progress: the stream stops short of its final block.
            if (z.avail_in == in_before && z.avail_out == out_before &&
                z.block_state != ISAL_BLOCK_FINISH && (in_end_ || in_before > 0)) {
                damaged("the compressed data ends early");
            }
        }
        return room - z.avail_out;
    }

    [[noreturn]] void damaged(const std::string& why) const {
        fail_reading(a_.name_, "the part \"" + part_ + "\" is damaged (" + why + ")");
    }

    Archive& a_;
    // Refers to the caller's string, which must outlive the reader.
    const std::string& part_;
    Mode mode_ = Mode::Libzip;
    bool large_ = false;
    std::uint64_t size_ = 0;  // as recorded
    std::uint32_t crc_ = 0;   // as recorded
    zip_file_t* f_ = nullptr;
    std::uint64_t bytes_ = 0;  // inflated so far
    std::uint32_t crc_so_far_ = 0;
    std::unique_ptr<inflate_state> inflater_;
    std::vector<std::uint8_t> in_;  // compressed bytes
    bool in_end_ = false;
};

void Archive::stream(const std::string& part, const ChunkSink& sink) {
    const auto index = locate(part);
    if (!index)
        fail_reading(name_, "the part \"" + part + "\" is missing");
    PartReader reader(*this, part, *index);
    // The reader is captured by reference as the producer for pipe_chunks.
    if (reader.large()) {
        ++g_parts_inflated_aside;
        pipe_chunks([&](char* buf, std::size_t size) { return reader.read(buf, size); }, sink,
                    kPipeBuffers, read_limits().pipeline_chunk);
        return;
    }
    // Reads to the zero-length end, where the length and CRC checks run.
    std::vector<char> buf(kChunk);
    for (;;) {
        const std::size_t n = reader.read(buf.data(), buf.size());
        if (n == 0)
            break;
        sink(buf.data(), n);
    }
}

void Archive::count(std::uint64_t n, std::uint64_t& part_bytes) {
    // total_ accumulates over every part streamed on this Archive, repeats included. For example,
    // a 3 GiB part followed by a 2 GiB part fails partway through the second once the total passes
    // 4 GiB.
    part_bytes += n;
    total_ += n;
    if (part_bytes > kMaxPartBytes || total_ > kMaxTotalBytes)
        fail_reading(name_, "the workbook inflates to too much data (zip bomb?)");
}

void Archive::fail_open(int code) const {
    // Turns the libzip error code into its message text for the failure.
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string msg = zip_error_strerror(&e);
    zip_error_fini(&e);
    fail_reading(name_, "not a readable .xlsx file (" + msg + ")");
}

}  // namespace kelva::workbook_detail
