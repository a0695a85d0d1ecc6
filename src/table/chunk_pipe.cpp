/*
 * Joins a producer thread to a consumer through a fixed pool of equal buffers, passed back and
 * forth by index under one mutex and condition variable. The producer takes a free index, fills
 * that buffer without the lock and queues it as filled. The consumer takes filled buffers in order
 * and frees each one on its following call. A fill of 0, an exception or a cancel ends the
 * producer, which then marks itself done.
 */
#include "table/chunk_pipe.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kelva {

namespace {

class Pipe {
  public:
    Pipe(std::size_t buffers, std::size_t chunk) : buffers_(buffers, std::vector<char>(chunk)) {
        for (std::size_t i = 0; i < buffers; ++i)
            free_.push_back(i);
    }

    // The producer's side: fill free buffers until the source ends, fails or is cancelled.
    void produce(const ChunkSource& source) {
        try {
            for (;;) {
                std::size_t b = 0;
                {
                    std::unique_lock lock(m_);
                    cv_.wait(lock, [&] { return cancel_ || !free_.empty(); });
                    if (cancel_)
                        break;
                    b = free_.front();
                    free_.pop_front();
                }
                // The source runs without the lock so the consumer can take pieces meanwhile;
                // buffer b is in neither queue, so only this thread touches it.
                const std::size_t n = source(buffers_[b].data(), buffers_[b].size());
                std::lock_guard lock(m_);
                // A fill of 0 ends production without queueing that buffer.
                if (n == 0)
                    break;
                filled_.push_back({b, n});
                cv_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(m_);
            error_ = std::current_exception();
        }
        std::lock_guard lock(m_);
        done_ = true;
        cv_.notify_all();
    }

    // The consumer's side, one piece at a time: gives back the piece handed out before and
    // waits for the next filled one; empty at the end, or the producer's failure.
    std::string_view next() {
        std::unique_lock lock(m_);
        // The previous piece's buffer goes back to free_ only now, which is why a view stays valid
        // until the next call; with 3 buffers the producer runs at most 2 pieces ahead of the one
        // held.
        if (held_) {
            free_.push_back(*held_);
            held_.reset();
            cv_.notify_all();
        }
        cv_.wait(lock, [&] { return done_ || !filled_.empty(); });
        // Filled pieces are handed out before the end or the stored error is reported.
        if (filled_.empty()) {
            if (error_)
                std::rethrow_exception(error_);
            return {};
        }
        const Filled piece = filled_.front();
        filled_.pop_front();
        held_ = piece.buffer;
        return {buffers_[piece.buffer].data(), piece.size};
    }

    void cancel() {
        {
            std::lock_guard lock(m_);
            cancel_ = true;
        }
        cv_.notify_all();
    }

  private:
    struct Filled {
        std::size_t buffer;
        std::size_t size;
    };
    std::vector<std::vector<char>> buffers_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::size_t> free_;
    std::deque<Filled> filled_;
    std::optional<std::size_t> held_;  // the buffer handed to the consumer
    bool done_ = false, cancel_ = false;
    std::exception_ptr error_;
};

}  // namespace

struct ChunkReader::State {
    ChunkSource source;
    Pipe pipe;
    std::thread producer;
    State(ChunkSource src, std::size_t buffers, std::size_t chunk)
        : source(std::move(src)), pipe(buffers, chunk) {}
};

ChunkReader::ChunkReader(ChunkSource source, std::size_t buffers, std::size_t chunk)
    : s_(std::make_unique<State>(std::move(source), buffers, chunk)) {
    // The thread starts only once State is complete, and the captured pointer stays valid because
    // State stays on the heap until the destructor has joined.
    s_->producer = std::thread([s = s_.get()] { s->pipe.produce(s->source); });
}

ChunkReader::~ChunkReader() {
    s_->pipe.cancel();
    // join waits for any source call in progress to return, since cancel only stops the producer
    // at its next wait.
    s_->producer.join();
}

std::string_view ChunkReader::next() {
    return s_->pipe.next();
}

void pipe_chunks(const ChunkSource& source, const ChunkSink& sink, std::size_t buffers,
                 std::size_t chunk) {
    ChunkReader reader(source, buffers, chunk);
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next())
        sink(piece.data(), piece.size());
}

}  // namespace kelva
