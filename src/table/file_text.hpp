// The whole text of a file, read into memory with ordinary reads.
//
// Not memory-mapped on purpose: a user file may be truncated or rewritten by another program
// while we read it, and a mapped file that shrinks kills the process (SIGBUS) at the next access.
// A read buffer holds what was read, whatever happens to the file afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kelva {

class FileText {
  public:
    // Throws the error of read_text_file when the file cannot be read.
    explicit FileText(const std::string& path);

    std::string_view text() const { return {buffer_.get(), size_}; }

  private:
    // Not zero-filled first: the read overwrites it.
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;
};

}  // namespace kelva
