// Decoding of the cell stream of the .xls reader helper (format in xls_frames.hpp). The bytes come
// from another process that may have been fooled by a crafted file: every length is checked
// against the bytes that are there before anything is built from it, and the table goes through
// the same sheet builder and the same bounds as every workbook read.
#include "table/xls_frames.hpp"

#include "table/utf8.hpp"
#include "table/workbook_internal.hpp"

namespace kelva::xls_frames {

namespace {

using workbook_detail::cell_name;
using workbook_detail::fail_reading;

// Reads 4 bytes at `at` as little-endian; callers check first that they lie inside b.
std::uint32_t get_u32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}

// The same for 8 bytes, as the integer and double payloads need.
std::uint64_t get_u64(std::string_view b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}

[[noreturn]] void unreadable(const std::string& name, const std::string& detail) {
    fail_reading(name, "the output of the .xls reader cannot be read (" + detail + ")");
}

}  // namespace

// Walks the frames once from the header on: each head is read and its payload bounded before its
// kind is looked at, cells go to one SheetBuilder in stream order, and only an End frame with
// nothing after it yields the table.
DataTable decode(std::string_view bytes, const std::string& name, const RowProgress& progress) {
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, 4) != 0)
        unreadable(name, "it does not begin with the header of the cell stream");
    if (const std::uint32_t v = get_u32(bytes, 4); v != kVersion)
        unreadable(name,
                   "it is of version " + std::to_string(v) + ", not " + std::to_string(kVersion));

    workbook_detail::SheetBuilder out(name, progress);
    bool have_row = false;
    std::uint32_t row = 0;
    std::size_t pos = kHeaderBytes;
    for (;;) {
        const std::size_t start = pos;
        auto at = [start] { return "at byte " + std::to_string(start); };
        // pos never exceeds bytes.size() here, so the subtraction cannot wrap.
        if (bytes.size() - pos < kFrameHeadBytes)
            unreadable(name, "it ends without an end frame");
        // An unknown byte still converts and falls to the default case below.
        const auto kind = static_cast<FrameKind>(static_cast<unsigned char>(bytes[pos]));
        const std::uint32_t r = get_u32(bytes, pos + 1);
        const std::uint32_t c = get_u32(bytes, pos + 5);
        const std::uint32_t len = get_u32(bytes, pos + 9);
        pos += kFrameHeadBytes;
        // Comparing against what remains, not pos + len, keeps a length near 2^32 from overflowing
        // the sum.
        if (len > bytes.size() - pos)
            unreadable(name, "the frame " + at() + " is longer than what follows");
        const std::string_view payload = bytes.substr(pos, len);
        pos += len;
        switch (kind) {
            case FrameKind::End:
                if (len != 0)
                    unreadable(name, "the end frame " + at() + " has a payload");
                // A valid stream followed by extra bytes is still refused.
                if (pos != bytes.size())
                    unreadable(name, "bytes follow the end frame");
                return out.finish();
            case FrameKind::Error:
                if (len == 0 || len > kMaxErrorBytes ||
                    invalid_utf8_at(payload) != std::string_view::npos)
                    unreadable(name, "the error frame " + at() + " holds no readable reason");
                if (pos != bytes.size())
                    unreadable(name, "bytes follow the error frame");
                // fail_reading never returns, so the Error case cannot fall into the cell kinds.
                fail_reading(name, std::string(payload));
            case FrameKind::Integer:
            case FrameKind::Double:
            case FrameKind::Text:
            case FrameKind::Blank:
                break;
            default:
                unreadable(name, "the frame " + at() + " is of an unknown kind");
        }
        // Checked before a row is begun, so a rejected cell starts none.
        if (c >= kMaxColumns)
            unreadable(name, "the cell " + at() + " lies beyond the last column a sheet has");
        // A row begins at the first cell and whenever the row number changes, so a row's cells
        // must come together; rows 3, 5, 3 would begin row 3 twice.
        if (!have_row || r != row) {
            out.begin_row(r);
            have_row = true;
            row = r;
        }
        switch (kind) {
            case FrameKind::Integer:
                if (len != 8)
                    unreadable(name, "the integer frame " + at() + " does not hold 8 bytes");
                // The cast reads the bits as two's complement: 0xFFFFFFFFFFFFFFFF becomes -1.
                out.cell_int(c, static_cast<std::int64_t>(get_u64(payload, 0)));
                break;
            case FrameKind::Double: {
                if (len != 8)
                    unreadable(name, "the number frame " + at() + " does not hold 8 bytes");
                const std::uint64_t bits = get_u64(payload, 0);
                double d = 0;
                // memcpy moves the bits into a double without breaking aliasing rules.
                std::memcpy(&d, &bits, sizeof d);
                out.cell_number(c, d);
                break;
            }
            case FrameKind::Text:
                // The byte bound is tested first so fits_cell scans at most kMaxTextBytes; a
                // too-long text is reported through the builder, naming the cell.
                if (len > kMaxTextBytes || !fits_cell(payload))
                    out.fail("cell " + cell_name(r, c) + " holds more than 32,767 characters");
                if (invalid_utf8_at(payload) != std::string_view::npos)
                    unreadable(name, "the text of cell " + cell_name(r, c) + " is not UTF-8");
                out.cell_text(c, payload);
                break;
            default:  // Blank
                if (len != 0)
                    unreadable(name, "the blank frame " + at() + " has a payload");
                // An empty Value still reaches the builder as a cell of this column.
                out.cell(c, Value{});
                break;
        }
    }
}

}  // namespace kelva::xls_frames
