#include "library/record_reader.hpp"

#include "platform/atomic_file.hpp"
#include "platform/path_text.hpp"

namespace kelva::library {

RecordReader::RecordReader() {
    // Unbuffered: each read goes straight into buffer_, one system call for a small file.
    in_.rdbuf()->pubsetbuf(nullptr, 0);
}

std::string_view RecordReader::read(const std::string& path) {
    in_.clear();
    in_.open(to_path(path), std::ios::binary);
    std::size_t n = 0;
    bool ok = in_.is_open();
    if (ok) {
        if (buffer_.size() < 4096)
            buffer_.resize(4096);
        for (;;) {
            in_.read(buffer_.data() + n, static_cast<std::streamsize>(buffer_.size() - n));
            n += static_cast<std::size_t>(in_.gcount());
            if (!in_)
                break;
            buffer_.resize(buffer_.size() * 2);
        }
        ok = !in_.bad();
        in_.close();
    }
    if (ok)
        return std::string_view(buffer_.data(), n);
    // The ordinary reader names the problem (no such file, a folder, unreadable); should the file
    // have become readable meanwhile, its bytes are taken as it reads them.
    fallback_ = read_text_file(path);
    return fallback_;
}

}  // namespace kelva::library
