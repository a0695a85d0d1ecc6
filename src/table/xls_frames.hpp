// The cells of a legacy .xls sheet as the helper program kelva-xls-reader writes them to its
// standard output, and the workbook reader decodes them.
//
// The stream: the header "KXLS" followed by the format version (4 bytes, little-endian, 1), then
// frames, each a 13-byte head and a payload:
//   kind    1 byte   (FrameKind)
//   row     4 bytes  little-endian, counted from 0
//   column  4 bytes  little-endian, counted from 0
//   length  4 bytes  little-endian, bytes of payload that follow
// Integer: 8 bytes, a two's complement 64-bit integer, little-endian. Double: 8 bytes, the bits
// of an IEEE 754 double, little-endian. Text: UTF-8 (at most kMaxTextBytes bytes). Blank: no
// payload (a cell known to be empty). Cells come row by row, left to right within a row.
// The stream ends with one End frame (row, column 0, no payload) after the last cell, or with
// one Error frame (row, column 0; payload: the reason the sheet cannot be read, UTF-8, at most
// kMaxErrorBytes bytes); nothing follows either.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "table/data_table.hpp"
#include "table/row_progress.hpp"

namespace kelva::xls_frames {

inline constexpr char kMagic[4] = {'K', 'X', 'L', 'S'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kFrameHeadBytes = 13;
// A cell holds at most 32,767 UTF-16 code units, each at most 3 bytes of UTF-8.
inline constexpr std::uint32_t kMaxTextBytes = 32767 * 3;
inline constexpr std::uint32_t kMaxErrorBytes = 4096;
// The most columns a legacy sheet has (BIFF counts them in 16 bits).
inline constexpr std::uint32_t kMaxColumns = 65536;

enum class FrameKind : std::uint8_t {
    Integer = 'I',
    Double = 'D',
    Text = 'T',
    Blank = 'B',
    End = 'E',
    Error = 'X',
};

inline void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string header() {
    std::string out(kMagic, 4);
    put_u32(out, kVersion);
    return out;
}

inline void put_frame(std::string& out, FrameKind kind, std::uint32_t row, std::uint32_t col,
                      std::string_view payload) {
    out.push_back(static_cast<char>(kind));
    put_u32(out, row);
    put_u32(out, col);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
}

inline void put_integer(std::string& out, std::uint32_t row, std::uint32_t col, std::int64_t v) {
    std::string p;
    put_u64(p, static_cast<std::uint64_t>(v));
    put_frame(out, FrameKind::Integer, row, col, p);
}

inline void put_double(std::string& out, std::uint32_t row, std::uint32_t col, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    std::string p;
    put_u64(p, bits);
    put_frame(out, FrameKind::Double, row, col, p);
}

// Decodes a stream into a table built as every workbook sheet is (first row with a value gives
// the names, ...). Throws TableError "Cannot read the workbook "<name>": ..." for an Error frame
// (with its reason) and for any stream that breaks the format. Never reads outside `bytes` and
// allocates no more than the cells it holds justify, within the workbook read limits.
// `progress`, when given, hears of the rows decoded so far.
DataTable decode(std::string_view bytes, const std::string& name, const RowProgress& progress = {});

}  // namespace kelva::xls_frames
