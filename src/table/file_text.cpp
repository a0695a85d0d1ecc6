#include "table/file_text.hpp"

#include "platform/atomic_file.hpp"

namespace kelva {

FileText::FileText(const std::string& path) : buffer_(read_text_file(path)) {}

}  // namespace kelva
