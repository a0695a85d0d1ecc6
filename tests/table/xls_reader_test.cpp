// Legacy .xls workbooks read through the helper program: the cell stream it writes, decoded
// against any bytes; helpers that crash, hang, fail or write nonsense (fakes put in its place
// with KELVA_XLS_READER), each a clear error of the workbook and never a crash of this program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/error_of.hpp"
#include "support/temp_dir.hpp"
#include "table/workbook.hpp"
#include "table/workbook_internal.hpp"
#include "table/xls_frames.hpp"

namespace kelva {
namespace {

namespace fr = xls_frames;
using fr::FrameKind;

// Paths are built by plain concatenation onto this prefix, so it must end in a slash.
const std::string kDir = std::string(KELVA_FIXTURES) + "/workbooks/";

// Renders one cell as a tag and its text so a test can compare any kind of cell as a single
// string. Integers get "i:", doubles get "d:" with std::to_string's six decimals (180.0634 gives
// "d:180.063400"), strings get "s:", and any other alternative, such as a blank, gives the empty
// string.
std::string cell_text(const DataTable& t, const std::string& col, std::size_t row) {
    const Value v = t.column(col).at(row);
    if (auto* i = std::get_if<std::int64_t>(&v))
        return "i:" + std::to_string(*i);
    if (auto* d = std::get_if<double>(&v))
        return "d:" + std::to_string(*d);
    if (auto* s = std::get_if<std::string>(&v))
        return "s:" + *s;
    return "";
}

// Builds one standalone text frame that callers concatenate after a header.
std::string text_frame(std::uint32_t row, std::uint32_t col, std::string_view s) {
    std::string out;
    fr::put_frame(out, FrameKind::Text, row, col, s);
    return out;
}

// The end frame carries row 0, column 0 and no payload; the "end with a payload" case checks that
// the decoder holds it to this.
std::string end_frame() {
    std::string out;
    fr::put_frame(out, FrameKind::End, 0, 0, {});
    return out;
}

// A stream of a small sheet: a header row and two rows with every kind of cell.
std::string good_stream() {
    // Row 0 holds the column names, so the decoded table has two data rows.
    std::string s = fr::header();
    s += text_frame(0, 0, "id") + text_frame(0, 1, "mass") + text_frame(0, 2, "note");
    fr::put_integer(s, 1, 0, -7);
    fr::put_double(s, 1, 1, 180.0634);
    s += text_frame(1, 2, "2024-03-01");
    fr::put_double(s, 2, 0, 42.0);  // a whole number becomes an integer cell
    // Row 2, column 1 is blank, which is why cell_text of "mass" in data row 1 is expected to be
    // empty.
    fr::put_frame(s, FrameKind::Blank, 2, 1, {});
    s += text_frame(2, 2, "Ünïcödé");
    return s + end_frame();
}

TEST(XlsFrames, DecodesEveryKindOfCell) {
    const DataTable t = fr::decode(good_stream(), "book.xls");
    ASSERT_EQ(t.names(), (std::vector<std::string>{"id", "mass", "note"}));
    ASSERT_EQ(t.rows(), 2u);
    // The column is Integer only because the 42.0 double was turned into an integer cell next to
    // the -7.
    EXPECT_EQ(t.column("id").kind(), ColumnKind::Integer);
    EXPECT_EQ(cell_text(t, "id", 0), "i:-7");
    EXPECT_EQ(cell_text(t, "id", 1), "i:42");
    EXPECT_EQ(cell_text(t, "mass", 0), "d:180.063400");
    EXPECT_EQ(cell_text(t, "mass", 1), "");
    EXPECT_EQ(cell_text(t, "note", 0), "s:2024-03-01");
    EXPECT_EQ(cell_text(t, "note", 1), "s:Ünïcödé");
}

// 32,767 is the per-cell bound; an ASCII text exactly at the bound must round-trip unchanged.
TEST(XlsFrames, TextsUpToTheCellBound) {
    std::string s =
        fr::header() + text_frame(0, 0, "t") + text_frame(1, 0, std::string(32767, 'x'));
    EXPECT_EQ(fr::decode(s + end_frame(), "b").column("t").at(0), Value(std::string(32767, 'x')));
    // 32,767 characters of two bytes each are within the bound as well.
    std::string wide;
    // "é" is two bytes in UTF-8, so this text is 65,534 bytes but 32,767 characters; the bound
    // counts characters, not bytes.
    for (int i = 0; i < 32767; ++i)
        wide += "é";
    s = fr::header() + text_frame(0, 0, "t") + text_frame(1, 0, wide);
    EXPECT_EQ(fr::decode(s + end_frame(), "b").rows(), 1u);
}

// One malformed stream with the exact error it must produce; `what` labels the failing case in
// test output.
struct BadStream {
    const char* what;
    std::string bytes;
    const char* message;  // the whole error after the file name's part
};

// Works only on a frame with an empty payload, whose last four bytes are its head's length field.
// The loop writes the lowest byte first (little-endian), so 0xFFFFFFFF sets all four bytes to
// 0xFF.
std::string with_len(std::string s, std::uint32_t len) {
    // Overwrites the length field of the last frame head in `s` (its last 4 bytes).
    for (int i = 0; i < 4; ++i)
        s[s.size() - 4 + std::size_t(i)] = static_cast<char>((len >> (8 * i)) & 0xFF);
    return s;
}

// A frame head that claims `len` payload bytes, none of which follow; the caller appends a payload
// or not.
std::string head_only(FrameKind kind, std::uint32_t row, std::uint32_t col, std::uint32_t len) {
    std::string s;
    fr::put_frame(s, kind, row, col, {});
    return with_len(s, len);
}

// The reason travels as the payload of an error frame with row and column 0.
std::string error_frame(std::string_view reason) {
    std::string s;
    fr::put_frame(s, FrameKind::Error, 0, 0, reason);
    return s;
}

// kHead is 22 bytes: an 8-byte header plus a 14-byte frame (a 13-byte head and "a"). That is why
// every frame error below names byte 22.
const std::string kHead = fr::header() + text_frame(0, 0, "a");
// Common prefix of the stream errors the helper tests expect.
const std::string kUnreadable = "the output of the .xls reader cannot be read (";

std::vector<BadStream> bad_streams() {
    std::string version = fr::header();
    // Byte 4 of the header holds the version; 2 yields "it is of version 2, not 1".
    version[4] = 2;
    std::string wrong_int;
    // A seven-byte payload on an integer frame, one short of the eight bytes the decoder requires.
    fr::put_frame(wrong_int, FrameKind::Integer, 1, 0, "1234567");
    std::string wide;
    // 32,768 two-byte characters, one past the bound.
    for (int i = 0; i < 32768; ++i)
        wide += "é";
    std::string emoji;  // 16,384 four-byte characters count as 32,768 UTF-16 units
    for (int i = 0; i < 16384; ++i)
        emoji += "\xF0\x9F\x98\x80";
    // A head cut after 12 bytes reads as a missing end frame, while a payload cut reads as an
    // overlong frame. Row index 1, column 0 is named "A2", and the out-of-order case names rows
    // one-based (indices 2 then 1 give "row 2 comes after row 3"). The payload 32,767 × 3 + 1 =
    // 98,302 bytes is more than three bytes per unit for the bound, the most any valid cell text
    // can take in UTF-8. Texts over the bound and the helper's own reason come without the "cannot
    // be read" wrapper.
    return {
        {"empty", "",
         "the output of the .xls reader cannot be read (it does not begin with the header of the "
         "cell stream)"},
        {"garbage", "Segmentation fault\n",
         "the output of the .xls reader cannot be read (it does not begin with the header of the "
         "cell stream)"},
        {"other version", version + end_frame(),
         "the output of the .xls reader cannot be read (it is of version 2, not 1)"},
        {"no end frame", kHead,
         "the output of the .xls reader cannot be read (it ends without an end frame)"},
        {"cut in a frame head", kHead + end_frame().substr(0, 12),
         "the output of the .xls reader cannot be read (it ends without an end frame)"},
        {"cut in a payload", kHead + text_frame(1, 0, "abcdef").substr(0, 16),
         "the output of the .xls reader cannot be read (the frame at byte 22 is longer than what "
         "follows)"},
        {"length of 4 GiB", kHead + head_only(FrameKind::Text, 1, 0, 0xFFFFFFFF),
         "the output of the .xls reader cannot be read (the frame at byte 22 is longer than what "
         "follows)"},
        {"bytes after the end", kHead + end_frame() + "x",
         "the output of the .xls reader cannot be read (bytes follow the end frame)"},
        {"end with a payload", kHead + head_only(FrameKind::End, 0, 0, 1) + "x",
         "the output of the .xls reader cannot be read (the end frame at byte 22 has a payload)"},
        {"unknown kind", kHead + head_only(FrameKind(0), 0, 0, 0) + end_frame(),
         "the output of the .xls reader cannot be read (the frame at byte 22 is of an unknown "
         "kind)"},
        {"short integer", kHead + wrong_int + end_frame(),
         "the output of the .xls reader cannot be read (the integer frame at byte 22 does not hold "
         "8 bytes)"},
        {"blank with payload", kHead + head_only(FrameKind::Blank, 1, 0, 1) + "z" + end_frame(),
         "the output of the .xls reader cannot be read (the blank frame at byte 22 has a payload)"},
        {"column beyond a sheet", kHead + text_frame(1, 65536, "x") + end_frame(),
         "the output of the .xls reader cannot be read (the cell at byte 22 lies beyond the last "
         "column a sheet has)"},
        {"text not UTF-8", kHead + text_frame(1, 0, "\xC3(") + end_frame(),
         "the output of the .xls reader cannot be read (the text of cell A2 is not UTF-8)"},
        {"text too long", kHead + text_frame(1, 0, wide) + end_frame(),
         "cell A2 holds more than 32,767 characters"},
        {"text too long in UTF-16", kHead + text_frame(1, 0, emoji) + end_frame(),
         "cell A2 holds more than 32,767 characters"},
        {"text beyond any cell",
         kHead + head_only(FrameKind::Text, 1, 0, 32767 * 3 + 1) + std::string(32767 * 3 + 1, 'x') +
             end_frame(),
         "cell A2 holds more than 32,767 characters"},
        {"rows out of order", kHead + text_frame(2, 0, "x") + text_frame(1, 0, "y") + end_frame(),
         "row 2 comes after row 3"},
        {"the reader's reason", kHead + error_frame("it holds no worksheet"),
         "it holds no worksheet"},
        {"empty reason", kHead + error_frame(""),
         "the output of the .xls reader cannot be read (the error frame at byte 22 holds no "
         "readable reason)"},
        {"reason not UTF-8", kHead + error_frame("\xFF"),
         "the output of the .xls reader cannot be read (the error frame at byte 22 holds no "
         "readable reason)"},
        {"bytes after an error", kHead + error_frame("no") + "x",
         "the output of the .xls reader cannot be read (bytes follow the error frame)"},
    };
}

// Each message must equal the whole error after the fixed prefix naming the workbook.
TEST(XlsFrames, RefusesEveryBrokenStreamWithItsReason) {
    for (const BadStream& b : bad_streams()) {
        EXPECT_EQ(test::error_of([&] { fr::decode(b.bytes, "book.xls"); }),
                  std::string("Cannot read the workbook \"book.xls\": ") + b.message)
            << b.what;
    }
}

TEST(XlsFrames, AWideHeaderStaysWithinTheCellBound) {
    // The limits are shared state, so the saved copy is restored after the read.
    const auto saved = workbook_detail::read_limits();
    auto limits = saved;
    limits.max_cells = 10;
    workbook_detail::set_read_limits(limits);
    // The header cell at column index 5 makes the sheet six columns wide. Three rows then count 3
    // × 6 = 18 cells against a bound of 10, though only four cells hold text.
    const std::string s = fr::header() + text_frame(0, 0, "a") + text_frame(0, 5, "b") +
                          text_frame(1, 0, "1") + text_frame(2, 0, "2") + end_frame();
    const std::string err = test::error_of([&] { fr::decode(s, "b"); });
    // Restored before checking, so later tests read under the usual limits.
    workbook_detail::set_read_limits(saved);
    EXPECT_EQ(err,
              "Cannot read the workbook \"b\": the sheet is too large to be read (more than "
              "10 cells up to row 3)");
}

// ---- the helper program in place ----

// Sets an environment variable for the life of the object.
class EnvVar {
  public:
    // The previous value is captured before setenv overwrites it (third argument 1), so the
    // destructor can put it back.
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was unset before is unset again rather than left empty.
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Copying is deleted so two objects never restore the same variable twice.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// The same fixture read by path and as bytes under another name must agree in names, row count and
// every cell.
TEST(XlsReader, TheHelperBesideTheProgramReadsFilesAndBytesAlike) {
    const std::string file = kDir + "calc_made_xls";
    const DataTable from_file = read_workbook(file);
    const DataTable from_bytes = read_workbook_bytes(test::read_file(file), "copy.xls");
    ASSERT_EQ(from_file.names(), from_bytes.names());
    ASSERT_EQ(from_file.rows(), from_bytes.rows());
    for (const std::string& n : from_file.names()) {
        for (std::size_t r = 0; r < from_file.rows(); ++r)
            EXPECT_EQ(cell_text(from_file, n, r), cell_text(from_bytes, n, r)) << n << r;
    }
    EXPECT_EQ(cell_text(from_file, "Name", 1), "s:Ünïcödé");
}

TEST(XlsReader, AFileThatCrashesTheReaderIsDamagedAndThisProgramGoesOn) {
    // FreeXL crashes opening this file (one byte differs from calc_made_xls).
    const std::string file = kDir + "crashes_freexl.xls";
    // Both ways of reading report "damaged", under the name the caller gave.
    EXPECT_EQ(test::error_of([&] { read_workbook(file); }),
              "Cannot read the workbook \"" + file + "\": the file is damaged");
    EXPECT_EQ(test::error_of([&] { read_workbook_bytes(test::read_file(file), "copy.xls"); }),
              "Cannot read the workbook \"copy.xls\": the file is damaged");
    // The next read works as ever.
    EXPECT_EQ(read_workbook(kDir + "calc_made_xls").rows(), 5u);
}

// Each case overwrites the same script, which is readable, writable and executable by the owner
// only.
std::string executable(const test::TempDir& t, const std::string& name, const std::string& body) {
    const std::string path = t.write(name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(XlsReader, HostileHelpersGiveClearErrors) {
    test::TempDir t;
    const std::string book = kDir + "calc_made_xls";
    const std::string damaged = "Cannot read the workbook \"" + book + "\": the file is damaged";
    const std::string good = t.write("good.bin", good_stream());
    // A frame head one byte short; a stream cut inside the payload of its third frame.
    const std::string garbage = t.write("garbage.bin", fr::header() + std::string(12, '\xFF'));
    // The header is 8 bytes, the "id" frame 15 and the "mass" frame 17, so the "note" frame spans
    // bytes 40 to 57 and a cut at 55 falls inside its payload.
    const std::string cut = t.write("cut.bin", good_stream().substr(0, 55));

    struct Case {
        const char* what;
        std::string body;
        std::string error;
        // A case keeps a 60-second time limit and a 1 GiB output cap unless it sets its own.
        std::chrono::milliseconds time_limit{60000};
        std::uint64_t max_output = std::uint64_t(1) << 30;
    };
    // The variable always names this path, and the exit-code error quotes it.
    const std::string helper = t.file("fake");
    // A helper killed by a signal or by the time limit counts as "damaged", even after writing a
    // whole valid stream. A valid stream with exit code 3 is still a failure. The last script
    // writes the stream only when its first argument is the workbook's path, so "(no error)" shows
    // that path is passed as the first argument.
    const Case cases[] = {
        {"segmentation fault", "kill -SEGV $$", damaged},
        {"abort after a whole stream", "cat '" + good + "'; kill -ABRT $$", damaged},
        {"past the time limit", "printf KXLS; exec sleep 30", damaged,
         std::chrono::milliseconds(300)},
        {"garbage", "cat '" + garbage + "'",
         "Cannot read the workbook \"" + book + "\": " + kUnreadable +
             "it ends without an end frame)"},
        {"truncated", "cat '" + cut + "'",
         "Cannot read the workbook \"" + book + "\": " + kUnreadable +
             "the frame at byte 40 is longer than what follows)"},
        {"exit status 3", "cat '" + good + "'; exit 3",
         "Cannot read the workbook \"" + book + "\": the program that reads .xls workbooks, \"" +
             helper + "\", failed (exit code 3)"},
        {"output without end", "exec cat /dev/zero",
         "Cannot read the workbook \"" + book +
             "\": the sheet is too large to be read (the .xls reader gave more than 4096 bytes)",
         std::chrono::milliseconds(60000), 4096},
        {"the file's own path as argument", "[ \"$1\" = '" + book + "' ] && cat '" + good + "'",
         "(no error)"},
    };
    const auto saved = workbook_detail::read_limits();
    for (const Case& c : cases) {
        auto limits = saved;
        limits.xls_time_limit = c.time_limit;
        limits.xls_max_output = c.max_output;
        workbook_detail::set_read_limits(limits);
        // Rewritten before the variable is set, so each read runs this case's script.
        executable(t, "fake", c.body);
        // Scoped to the iteration, so the variable is restored before the next case sets it again.
        EnvVar env("KELVA_XLS_READER", helper);
        EXPECT_EQ(test::error_of([&] { read_workbook(book); }), c.error) << c.what;
    }
    workbook_detail::set_read_limits(saved);
}

TEST(XlsReader, AMissingHelperOrOneThatCannotStartIsNamed) {
    test::TempDir t;
    const std::string book = kDir + "calc_made_xls";
    {
        // t.file only names a path in the temporary directory without creating it, so the helper
        // is missing.
        EnvVar env("KELVA_XLS_READER", t.file("kelva-xls-reader"));
        EXPECT_EQ(test::error_of([&] { read_workbook(book); }),
                  "Cannot read the workbook \"" + book +
                      "\": the program that reads .xls workbooks, \"" + t.file("kelva-xls-reader") +
                      "\", is missing");
    }
    // A file with no execute permission: starting it fails, and the system's reason is appended to
    // the error.
    const std::string not_a_program = t.write("kelva-xls-reader", "text");
    std::filesystem::permissions(
        not_a_program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The first EnvVar's block has ended and restored the variable before this one sets it.
    EnvVar env("KELVA_XLS_READER", not_a_program);
    EXPECT_EQ(test::error_of([&] { read_workbook(book); }),
              "Cannot read the workbook \"" + book + "\": \"" + not_a_program +
                  "\" could not be started: Permission denied");
}

}  // namespace
}  // namespace kelva
