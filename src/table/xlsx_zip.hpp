// The parts of an .xlsx package (a zip archive), inflated piece by piece within bounds against
// zip bombs: the inflated size of each part and of all parts read, and the inflation ratio of
// large parts. libzip finds the parts and hands over their stored bytes; deflated and stored
// parts are inflated (ISA-L) and checked against their recorded size and CRC-32 here, any other
// method is left to libzip.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/chunk_pipe.hpp"

struct zip;
struct zip_file;

namespace kelva::workbook_detail {

class Archive {
  public:
    // `name` stands for the file in messages.
    Archive(const std::string& path, const std::string& name);
    Archive(std::string_view bytes, const std::string& name);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Whether the package holds the part (names compared exactly, else ignoring case).
    bool has(const std::string& part) const { return locate(part).has_value(); }

    // Inflates one part piece by piece into `sink`. A part of at least
    // read_limits().pipeline_from bytes is inflated on a thread of its own meanwhile.
    void stream(const std::string& part, const ChunkSink& sink);

  private:
    std::optional<std::uint64_t> locate(const std::string& part) const;
    class PartReader;
    // Counts `n` more inflated bytes of a part against the bounds.
    void count(std::uint64_t n, std::uint64_t& part_bytes);
    [[noreturn]] void fail_open(int code) const;

    std::string name_;
    zip* za_ = nullptr;
    std::uint64_t total_ = 0;  // bytes inflated from all parts so far
};

}  // namespace kelva::workbook_detail
