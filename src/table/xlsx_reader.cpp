// Streaming reader of the first sheet of an .xlsx workbook (a zip of XML parts).
//
// The sheet is never held as a document: its XML is inflated in chunks and fed to expat, and
// each cell goes straight into the column it belongs to. The shared-string table is the only
// part kept whole. The pieces: the zip container (xlsx_zip), expat (xml_stream), the package
// relationships (xlsx_package), the shared strings (xlsx_shared_strings), the text escapes
// (xlsx_escapes) and the cells of the sheet (xlsx_sheet).
//
// Untrusted input: no DTD is accepted (so no entity can expand), and the inflated size of each
// part and of all parts together is bounded, as is the inflation ratio of large parts.
#include "table/workbook_internal.hpp"
#include "table/xlsx_package.hpp"
#include "table/xlsx_shared_strings.hpp"
#include "table/xlsx_sheet.hpp"
#include "table/xlsx_zip.hpp"

namespace kelva::workbook_detail {

namespace {

DataTable read_package(Archive& za, const std::string& name, const RowProgress& progress) {
    const SheetParts parts = find_first_sheet(za, name);
    SharedStringsHandler sst(name);
    if (!parts.shared_strings.empty())
        parse_part(za, name, parts.shared_strings, sst);
    SheetBuilder out(name, progress);
    SheetHandler sheet(out, sst.strings);
    parse_part(za, name, parts.sheet, sheet);
    return out.finish();
}

}  // namespace

DataTable read_xlsx_file(const std::string& path, const std::string& name,
                         const RowProgress& progress) {
    Archive za(path, name);
    return read_package(za, name, progress);
}

DataTable read_xlsx_memory(std::string_view bytes, const std::string& name,
                           const RowProgress& progress) {
    Archive za(bytes, name);
    return read_package(za, name, progress);
}

DataTable parse_sheet_xml(std::string_view sheet, std::string_view shared_strings,
                          const std::string& name) {
    SharedStringsHandler sst(name);
    if (!shared_strings.empty()) {
        XmlStream xml(sst, name, "sharedStrings.xml");
        xml.feed(shared_strings.data(), shared_strings.size(), true);
    }
    SheetBuilder out(name);
    SheetHandler sh(out, sst.strings);
    XmlStream xml(sh, name, "sheet1.xml");
    xml.feed(sheet.data(), sheet.size(), true);
    return out.finish();
}

std::string read_xlsx_part(const std::string& path, const std::string& part) {
    Archive za(path, path);
    std::string out;
    za.stream(part, [&](const char* d, std::size_t n) { out.append(d, n); });
    return out;
}

}  // namespace kelva::workbook_detail
