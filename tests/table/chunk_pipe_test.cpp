// Two threads joined by a pool of buffers: every piece arrives once and in order, and a failure
// on either side ends the call with that failure. The pulling form (ChunkReader) gives the same
// pieces and stops its thread when dropped part way.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "table/chunk_pipe.hpp"

namespace kelva {
namespace {

// A source of `pieces` pieces of up to 3 bytes ("abc", "bcd", ...), failing at piece
// `fail_source` (-1: never); `made` counts the pieces it made.
ChunkSource make_source(int pieces, int fail_source, int& made) {
    return [pieces, fail_source, &made](char* buf, std::size_t size) -> std::size_t {
        if (made == fail_source)
            throw std::runtime_error("source failed at " + std::to_string(made));
        if (made == pieces)
            return 0;
        const std::size_t n = std::min<std::size_t>(size, 3);
        for (std::size_t k = 0; k < n; ++k)
            buf[k] = char('a' + (made + int(k)) % 26);
        ++made;
        return n;
    };
}

// That source and a sink failing at piece `fail_sink` (-1: never). What the sink received, or
// the failure.
std::string run_pipe(int pieces, int fail_source, int fail_sink) {
    int made = 0, taken = 0;
    std::string got;
    const ChunkSource source = make_source(pieces, fail_source, made);
    const ChunkSink sink = [&](const char* data, std::size_t n) {
        if (taken++ == fail_sink)
            throw std::runtime_error("sink failed at " + std::to_string(taken - 1));
        got.append(data, n);
    };
    try {
        pipe_chunks(source, sink, 2, 3);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return got;
}

TEST(ChunkPipe, PiecesInOrderAndFailuresOfEitherSide) {
    struct Case {
        int pieces, fail_source, fail_sink;
        const char* result;
    };
    const Case cases[] = {
        {0, -1, -1, ""},
        {4, -1, -1, "abcbcdcdedef"},
        {4, 2, -1, "source failed at 2"},
        {400, -1, 5, "sink failed at 5"},
        {400, 0, -1, "source failed at 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run_pipe(c.pieces, c.fail_source, c.fail_sink), c.result) << c.pieces;
}

TEST(ChunkReader, PiecesInOrderFailuresAndEarlyStops) {
    struct Case {
        int pieces, fail_source, take;  // take: how many pieces to ask for, -1: all
        const char* result;
    };
    const Case cases[] = {
        {0, -1, -1, ""},
        {4, -1, -1, "abcbcdcdedef"},
        {4, 2, -1, "abcbcd|source failed at 2"},
        {100000, -1, 2, "abcbcd"},  // dropped after two pieces: the thread stops early
    };
    for (const Case& c : cases) {
        int made = 0;
        std::string got;
        {
            ChunkReader reader(make_source(c.pieces, c.fail_source, made), 2, 3);
            try {
                for (int i = 0; c.take < 0 || i < c.take; ++i) {
                    const std::string_view piece = reader.next();
                    if (piece.empty())
                        break;
                    got.append(piece);
                }
            } catch (const std::runtime_error& e) {
                got += std::string("|") + e.what();
            }
        }
        EXPECT_EQ(got, c.result) << c.pieces;
        if (c.take >= 0) {
            EXPECT_LE(made, c.take + 3) << "the source ran on after the reader was dropped";
        }
    }
}

}  // namespace
}  // namespace kelva
