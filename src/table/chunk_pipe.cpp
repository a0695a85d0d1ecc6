#include "table/chunk_pipe.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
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
                const std::size_t n = source(buffers_[b].data(), buffers_[b].size());
                std::lock_guard lock(m_);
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

    // The consumer's side: every filled buffer in order, then the producer's failure if any.
    void consume(const ChunkSink& sink) {
        for (;;) {
            Filled next{};
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [&] { return done_ || !filled_.empty(); });
                if (filled_.empty()) {
                    if (error_)
                        std::rethrow_exception(error_);
                    return;
                }
                next = filled_.front();
                filled_.pop_front();
            }
            sink(buffers_[next.buffer].data(), next.size);
            std::lock_guard lock(m_);
            free_.push_back(next.buffer);
            cv_.notify_all();
        }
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
    bool done_ = false, cancel_ = false;
    std::exception_ptr error_;
};

}  // namespace

void pipe_chunks(const ChunkSource& source, const ChunkSink& sink, std::size_t buffers,
                 std::size_t chunk) {
    Pipe pipe(buffers, chunk);
    std::thread producer([&] { pipe.produce(source); });
    // However the consuming ends, the producer is stopped and waited for.
    struct Join {
        Pipe& pipe;
        std::thread& thread;
        ~Join() {
            pipe.cancel();
            thread.join();
        }
    } join{pipe, producer};
    pipe.consume(sink);
}

}  // namespace kelva
