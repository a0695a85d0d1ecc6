// A producer thread and its consumer joined by a small pool of buffers.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace kelva {

// Fills up to `size` bytes at `buffer`; returns how many it filled, 0 at the end.
using ChunkSource = std::function<std::size_t(char* buffer, std::size_t size)>;
using ChunkSink = std::function<void(const char* data, std::size_t size)>;

// Runs `source` on a thread of its own, filling `buffers` buffers of `chunk` bytes in turn,
// while the calling thread hands the filled ones, in order, to `sink` and gives them back.
// An exception on either side stops the other and comes out of this call; the thread has
// ended whenever the call returns.
void pipe_chunks(const ChunkSource& source, const ChunkSink& sink, std::size_t buffers,
                 std::size_t chunk);

// The same with the consumer asking for each piece in turn: `source` runs on a thread of its
// own from construction on; next() gives the pieces in order. The thread is stopped and has
// ended once the reader is destroyed, whether or not every piece was taken.
class ChunkReader {
  public:
    ChunkReader(ChunkSource source, std::size_t buffers, std::size_t chunk);
    ~ChunkReader();
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // The next piece, valid until the next call; empty at the end. The source's exception, if
    // it failed, comes out here once the pieces it filled before have been taken.
    std::string_view next();

  private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace kelva
