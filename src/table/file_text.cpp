#include "table/file_text.hpp"

#include "platform/atomic_file.hpp"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelva {

FileText::FileText(const std::string& path) {
#if defined(__unix__) || defined(__APPLE__)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            const auto size = static_cast<std::size_t>(st.st_size);
            int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
            flags |= MAP_POPULATE;
#endif
            void* p = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
            if (p != MAP_FAILED) {
                map_ = p;
                size_ = size;
                ::close(fd);
                return;
            }
        }
        ::close(fd);
    }
#endif
    buffer_ = read_text_file(path);
}

FileText::~FileText() {
#if defined(__unix__) || defined(__APPLE__)
    if (map_)
        ::munmap(map_, size_);
#endif
}

}  // namespace kelva
