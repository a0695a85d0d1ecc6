// A read-only view of a whole file: mapped into memory where the system allows it, otherwise
// read into a buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelva {

class FileText {
  public:
    // Throws the error of read_text_file when the file cannot be read.
    explicit FileText(const std::string& path);
    ~FileText();
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    std::string_view text() const {
        if (map_)
            return std::string_view(static_cast<const char*>(map_), size_);
        return buffer_;
    }

  private:
    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::string buffer_;
};

}  // namespace kelva
