// Writing a file so that a failure never leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace kelva {

// Calls write(tmp) with the path of a fresh temporary file in the target's folder, then renames
// it over `path`. If write throws, or the rename fails, the temporary file is removed, the old
// file at `path` is untouched and a FileError naming `path` is thrown (a kelva::Error thrown by
// write is passed on unchanged). Writers of one path are serialized: two runs that write the same
// file take turns, each rename putting a whole file in place.
void write_atomically(const std::string& path,
                      const std::function<void(const std::string& tmp)>& write);

// Whole-content replace of a text file, atomically.
void write_text_file(const std::string& path, std::string_view content);
// Reads a whole file as bytes. Throws FileError naming the file when it cannot be read.
std::string read_text_file(const std::string& path);
// The file opened for reading in binary mode, and its size now (0 if unknown). Throws the
// FileError of read_text_file when it is missing, a folder or unreadable.
std::ifstream open_for_reading(const std::string& path, std::uint64_t& size);

}  // namespace kelva
