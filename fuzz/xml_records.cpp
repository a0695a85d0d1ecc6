// Fuzz target: the HMDB MS/MS XML record reader on one arbitrary document. Any input must give a
// record table or a kelva::Error naming the record file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library/xml_records.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = "Glucose#C6H12O6$fuzz.xml";
    try {
        const kelva::library::xml::XmlDocument doc =
            kelva::library::xml::parse_document(bytes, file);
        kelva::library::xml::MetadataRow meta;
        kelva::DataTable t = kelva::library::xml::record_table(doc, file, meta);
        for (std::size_t c = 0; c < t.cols(); ++c)
            if (t.column(c).size() != t.rows())
                __builtin_trap();
        (void)meta.table();
    } catch (const kelva::Error&) {
    }
    return 0;
}
