// How far a table read has come: the rows read so far, for a progress display.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

namespace kelva {

// Called by a table reader on the thread that called the reader: now and then while it reads
// (about every RowCounter::kStep rows) with the rows read so far, and once at the end with the
// row count of the table. The counts go up from one call to the next, with one exception: when a
// large CSV text read in parallel stretches has to be read again in one go (a stretch began
// inside a quoted field that holds a line break), the counts of the first attempt may have run
// ahead, and the last call corrects them. No last call when the read fails.
using RowProgress = std::function<void(std::uint64_t rows)>;

namespace table_detail {

// The rows of one read, counted by the threads that read them and passed on to a RowProgress on
// the thread that started the read. Costs nothing but a test when there is no RowProgress.
class RowCounter {
  public:
    static constexpr std::uint64_t kStep = std::uint64_t(1) << 16;

    // Made on the thread that calls the reader.
    explicit RowCounter(RowProgress progress)
        : progress_(std::move(progress)), caller_(std::this_thread::get_id()) {}
    RowCounter(const RowCounter&) = delete;
    RowCounter& operator=(const RowCounter&) = delete;

    bool active() const { return static_cast<bool>(progress_); }

    // n more rows read, on any thread; the total is passed on when this is the caller's thread.
    void add(std::uint64_t n) {
        const std::uint64_t total = rows_.fetch_add(n, std::memory_order_relaxed) + n;
        if (std::this_thread::get_id() == caller_)
            reached(total);
    }
    // A count reached (caller's thread only): passed on when it is above the last one.
    void reached(std::uint64_t rows) {
        if (progress_ && (!called_ || rows > reported_))
            pass_on(rows);
    }
    // The read starts again from its first row: counting starts again, and the counts are passed
    // on again once they are above what was passed on before.
    void restart() { rows_.store(0, std::memory_order_relaxed); }
    // The row count of the table read (caller's thread only).
    void finish(std::uint64_t rows) {
        if (progress_ && (!called_ || rows != reported_))
            pass_on(rows);
    }

  private:
    void pass_on(std::uint64_t rows) {
        called_ = true;
        reported_ = rows;
        progress_(rows);
    }

    const RowProgress progress_;
    std::thread::id caller_;
    std::atomic<std::uint64_t> rows_{0};
    std::uint64_t reported_ = 0;
    bool called_ = false;
};

}  // namespace table_detail
}  // namespace kelva
