/*
 * Finds the parts of an .xlsx package that the reader needs. workbook_part takes the
 * officeDocument target from _rels/.rels, or assumes xl/workbook.xml if there is none.
 * find_first_sheet parses the workbook for its sheet r:ids in document order and parses the
 * relationships part that sits beside the workbook. It then takes the first id that maps to a
 * worksheet relationship. The shared-string part comes from a sharedStrings relationship, or else
 * from sharedStrings.xml in the workbook's folder. parse_part streams each of these parts through
 * its handler.
 */
#include "table/xlsx_package.hpp"

#include <map>
#include <optional>
#include <vector>

#include "table/workbook_internal.hpp"

namespace kelva::workbook_detail {

namespace {

struct Relationship {
    std::string target;  // resolved part name
    std::string type;
};

std::string folder_of(const std::string& part) {
    auto p = part.rfind('/');
    // Example: "xl/workbook.xml" gives "xl", and a part at the root gives an empty folder.
    return p == std::string::npos ? std::string() : part.substr(0, p);
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Part name of a relationship target: "/x/y" is taken from the package root, anything else
// relative to the folder of the part that holds the relationship; "." and ".." are resolved.
std::string resolve_target(const std::string& base_folder, const std::string& target) {
    // A leading '/' is dropped so that the path counts from the package root. With an empty base
    // folder the target is used as it stands, so no '/' is added in front.
    std::string joined = !target.empty() && target[0] == '/'
                             ? target.substr(1)
                             : (base_folder.empty() ? target : base_folder + "/" + target);
    std::vector<std::string> segs;
    std::size_t start = 0;
    // Example: base "xl" and target "../media/a.xml" join to "xl/../media/a.xml", where ".." pops
    // "xl" and leaves "media/a.xml". Empty segments (from "//" or a trailing '/') are skipped, and
    // a ".." at the root is dropped.
    while (start <= joined.size()) {
        auto end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (!segs.empty())
                segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(std::move(seg));
        }
        start = end + 1;
    }
    std::string out;
    for (auto& s : segs)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

// The internal relationships of one part, by id and in the order given (the first of
// repeated ids counts).
class RelsHandler : public XmlHandler {
  public:
    explicit RelsHandler(std::string base) : base_(std::move(base)) {}
    std::map<std::string, Relationship> rels;
    std::vector<std::string> order;

    void start(std::string_view name, const XML_Char** atts) override {
        if (name != "Relationship")
            return;
        const char* id = attribute(atts, "Id");
        const char* target = attribute(atts, "Target");
        const char* type = attribute(atts, "Type");
        const char* mode = attribute(atts, "TargetMode");
        // A relationship without Id or Target is skipped, and so is an external one, because it
        // points outside the package.
        if (!id || !target)
            return;
        if (mode && std::string_view(mode) == "External")
            return;
        // Only the first of a repeated Id is kept, so `order` lists each id once and rels.at in
        // first_of_type always finds it.
        if (rels.count(id))
            return;
        rels[id] = Relationship{resolve_target(base_, target), type ? type : ""};
        order.emplace_back(id);
    }
    void end(std::string_view) override {}

    // Target of the first relationship whose type ends with `type_tail`.
    std::optional<std::string> first_of_type(std::string_view type_tail) const {
        for (const std::string& id : order) {
            const Relationship& rel = rels.at(id);
            if (ends_with(rel.type, type_tail))
                return rel.target;
        }
        return std::nullopt;
    }

  private:
    std::string base_;
};

class WorkbookHandler : public XmlHandler {
  public:
    std::vector<std::string> sheet_ids;  // r:id of each <sheet>, in order
    void start(std::string_view name, const XML_Char** atts) override {
        if (name != "sheet")
            return;
        const char* id = attribute(atts, "id", true);
        // A sheet without the id still adds an entry, so positions in sheet_ids follow the order
        // of the <sheet> elements.
        sheet_ids.emplace_back(id ? id : "");
    }
    void end(std::string_view) override {}
};

std::string workbook_part(Archive& za, const std::string& name) {
    std::string workbook = "xl/workbook.xml";
    // If either the package relationships or their officeDocument entry is missing,
    // xl/workbook.xml is assumed. In every case the workbook part must exist in the archive.
    if (za.has("_rels/.rels")) {
        RelsHandler root("");
        parse_part(za, name, "_rels/.rels", root);
        if (auto named = root.first_of_type("/officeDocument"))
            workbook = std::move(*named);
    }
    if (!za.has(workbook))
        fail_reading(name, "it holds no workbook (is it an .xlsx file?)");
    return workbook;
}

std::string first_sheet(const WorkbookHandler& wb, const RelsHandler& rels) {
    for (const std::string& id : wb.sheet_ids) {
        auto it = rels.rels.find(id);
        if (it == rels.rels.end())
            continue;
        // A relationship without a Type is accepted. One with another type, such as a chartsheet,
        // is passed over so that the next sheet can be tried.
        if (!it->second.type.empty() && !ends_with(it->second.type, "/worksheet"))
            continue;
        return it->second.target;
    }
    return {};
}

}  // namespace

void parse_part(Archive& za, const std::string& name, const std::string& part, XmlHandler& h) {
    XmlStream xml(h, name, part);
    // Each chunk is fed as it is inflated. The last feed, with no data and the final flag set,
    // tells the parser that the input is complete.
    za.stream(part, [&](const char* d, std::size_t n) { xml.feed(d, n, false); });
    xml.feed(nullptr, 0, true);
}

SheetParts find_first_sheet(Archive& za, const std::string& name) {
    const std::string workbook = workbook_part(za, name);
    WorkbookHandler wb;
    parse_part(za, name, workbook, wb);

    const std::string base = folder_of(workbook);
    // Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". A root "workbook.xml" gives
    // "_rels/workbook.xml.rels", because rfind returns npos and adding 1 wraps it to 0.
    const std::string rels_part = (base.empty() ? "" : base + "/") + "_rels/" +
                                  workbook.substr(workbook.rfind('/') + 1) + ".rels";
    RelsHandler rels(base);
    // A missing relationships part leaves rels empty, so first_sheet returns nothing and the read
    // fails with "no worksheet".
    if (za.has(rels_part))
        parse_part(za, name, rels_part, rels);

    SheetParts parts;
    parts.sheet = first_sheet(wb, rels);
    if (parts.sheet.empty())
        fail_reading(name, "it holds no worksheet");
    if (!za.has(parts.sheet))
        fail_reading(name, "its first sheet \"" + parts.sheet + "\" is missing");

    parts.shared_strings = rels.first_of_type("/sharedStrings").value_or("");
    // The fallback name is resolved against the workbook's folder, for example
    // "xl/sharedStrings.xml". A named part that the archive lacks is cleared below, so the caller
    // treats the workbook as having no shared strings.
    if (parts.shared_strings.empty() && za.has(resolve_target(base, "sharedStrings.xml")))
        parts.shared_strings = resolve_target(base, "sharedStrings.xml");
    if (!parts.shared_strings.empty() && !za.has(parts.shared_strings))
        parts.shared_strings.clear();
    return parts;
}

}  // namespace kelva::workbook_detail
