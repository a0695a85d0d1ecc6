// Workbook reading: the format is told by the first bytes of the file, not by its name.
#include "table/workbook.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

#include "platform/atomic_file.hpp"
#include "platform/path_text.hpp"
#include "table/workbook_internal.hpp"

namespace kelva {

namespace {

namespace fs = std::filesystem;

constexpr unsigned char kZipMagic[4] = {'P', 'K', 0x03, 0x04};
constexpr unsigned char kOleMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum class Format { Xlsx, Xls, Unknown };

Format sniff(std::string_view head) {
    if (head.size() >= 4 && std::memcmp(head.data(), kZipMagic, 4) == 0)
        return Format::Xlsx;
    if (head.size() >= 8 && std::memcmp(head.data(), kOleMagic, 8) == 0)
        return Format::Xls;
    return Format::Unknown;
}

using workbook_detail::fail_reading;

}  // namespace

namespace {

// A read that runs out of memory says so, naming the file.
template <class F>
DataTable reading(const std::string& name, F&& read) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        throw TableError("not enough memory to read \"" + name + "\"");
    }
}

DataTable read_workbook_memory(std::string_view bytes, const std::string& name,
                               const RowProgress& progress);

DataTable read_workbook_file(const std::string& path, const RowProgress& progress) {
    const fs::path p = to_path(path);
    std::error_code ec;
    if (!fs::exists(p, ec))
        throw TableError("File not found: \"" + path + "\"");
    if (fs::is_directory(p, ec))
        fail_reading(path, "it is a folder");
    std::string head(8, '\0');
    {
        std::ifstream in(p, std::ios::binary);
        if (!in)
            fail_reading(path, "the file cannot be opened");
        in.read(head.data(), std::streamsize(head.size()));
        head.resize(std::size_t(in.gcount()));
    }
    if (head.empty())
        fail_reading(path, "the file is empty");
    switch (sniff(head)) {
        case Format::Xlsx:
            return workbook_detail::read_xlsx_file(path, path, progress);
        case Format::Xls:
#ifdef _WIN32
            // The .xls reader program gets its path through the ANSI code page (its command line
            // and FreeXL's fopen): a path with other characters would not open, so it reads a
            // private copy under a plain name.
            return read_workbook_bytes(read_text_file(path), path, progress);
#else
            return workbook_detail::read_xls_file(path, path, progress);
#endif
        case Format::Unknown:
            break;
    }
    fail_reading(path, "it is neither an .xlsx nor an .xls workbook");
}

}  // namespace

DataTable read_workbook(const std::string& path, const RowProgress& progress) {
    return reading(path, [&] { return read_workbook_file(path, progress); });
}

DataTable read_workbook_bytes(std::string_view bytes, const std::string& name,
                              const RowProgress& progress) {
    return reading(name, [&] { return read_workbook_memory(bytes, name, progress); });
}

namespace {

DataTable read_workbook_memory(std::string_view bytes, const std::string& name,
                               const RowProgress& progress) {
    if (bytes.empty())
        fail_reading(name, "the file is empty");
    switch (sniff(bytes.substr(0, 8))) {
        case Format::Xlsx:
            return workbook_detail::read_xlsx_memory(bytes, name, progress);
        case Format::Xls: {
            // The .xls reader program reads only from files: hand it a private copy in the
            // temporary folder.
            std::error_code ec;
            fs::path dir = fs::temp_directory_path(ec);
            if (ec)
                fail_reading(name, "no temporary folder for reading an .xls workbook");
            static std::atomic<unsigned> counter{0};
            fs::path tmp =
                dir / ("kelva-xls-" + std::to_string(counter++) + "-" +
                       std::to_string(reinterpret_cast<std::uintptr_t>(&bytes)) + ".xls");
            struct Remove {
                fs::path p;
                ~Remove() {
                    std::error_code e;
                    fs::remove(p, e);
                }
            } remove{tmp};
            {
                std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
                out.write(bytes.data(), std::streamsize(bytes.size()));
                if (!out)
                    fail_reading(name, "no temporary copy can be written");
            }
            return workbook_detail::read_xls_file(tmp.string(), name, progress);
        }
        case Format::Unknown:
            break;
    }
    fail_reading(name, "it is neither an .xlsx nor an .xls workbook");
}

}  // namespace

}  // namespace kelva
