// Fuzz target: the ReSpect text-record builder on one arbitrary record file. Any input must give a
// library table or a kelva::Error (a BuildError or a TableError naming the file).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "library/text_records.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The builder reads files by path: one file per fuzzing process, rewritten for each input.
    static const std::string path = "/tmp/kelva-fuzz-record-" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        kelva::DataTable t = kelva::library::text::fileFormat({path});
        for (std::size_t c = 0; c < t.cols(); ++c)
            if (t.column(c).size() != t.rows())
                __builtin_trap();
        if (t.has("PK$PEAK_rel_int") && t.has("ACCESSION"))
            (void)kelva::library::text::add_relative_intensity(t);
    } catch (const kelva::Error&) {
    }
    return 0;
}
