// Two threads joined by a pool of buffers: every piece arrives once and in order, and a failure
// on either side ends the call with that failure.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "table/chunk_pipe.hpp"

namespace kelva {
namespace {

// A source of `pieces` pieces of up to 3 bytes ("abc", "bcd", ...), failing at piece
// `fail_source` and a sink failing at piece `fail_sink` (-1: never). What the sink received,
// or the failure.
std::string run_pipe(int pieces, int fail_source, int fail_sink) {
    int made = 0, taken = 0;
    std::string got;
    const ChunkSource source = [&](char* buf, std::size_t size) -> std::size_t {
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

}  // namespace
}  // namespace kelva
