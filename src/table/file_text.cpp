/*
 * Loads a whole file into one owned buffer: a first read sized to the length found at open, then
 * 64 KiB pieces appended until the stream ends, so a file that grew meanwhile is read in full.
 */
#include "table/file_text.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/error.hpp"
#include "table/large_buffer.hpp"

namespace kelva {

// Reads at the size the file has now, then on until the end, as read_text_file does, into a
// buffer that is not zero-filled first.
FileText::FileText(const std::string& path) {
    std::uint64_t size = 0;
    std::ifstream in = open_for_reading(path, size);
    std::size_t capacity = 0;
    if (size > 0) {
        capacity = static_cast<std::size_t>(size);
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
        advise_huge_pages(buffer_.get(), capacity);
        in.read(buffer_.get(), static_cast<std::streamsize>(capacity));
        // gcount, not capacity, sets the size: a file that shrank since opening yields fewer
        // bytes.
        size_ = static_cast<std::size_t>(in.gcount());
    }
    char piece[1 << 16];
    while (in) {
        in.read(piece, sizeof piece);
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        if (size_ + n > capacity) {
            // Doubling bounds copying: capacity 100 holding 100 bytes plus a full piece grows to
            // max(200, 65636) = 65636.
            const std::size_t grown = std::max(capacity * 2, size_ + n);
            auto bigger = std::make_unique_for_overwrite<char[]>(grown);
            if (size_)
                std::memcpy(bigger.get(), buffer_.get(), size_);
            buffer_ = std::move(bigger);
            capacity = grown;
        }
        std::memcpy(buffer_.get() + size_, piece, n);
        size_ += n;
    }
    // End of file also stops the loop; only bad() means a failed read.
    if (in.bad())
        throw FileError("Cannot read \"" + path + "\"");
}

}  // namespace kelva
