// The XML library builder's core: HMDB MS/MS spectrum records (XML, root element "ms-ms", one
// record per file) turned into one library table, one row per kept peak. No user interface; the
// dialog in xml_dialog.cpp drives it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/library_file.hpp"
#include "table/data_table.hpp"

namespace kelva::library::xml {

// ---- the nested-map presentation of an XML document ----
//
// An element's content is either its text (an element without child elements: its character
// data, the empty text when it has none, e.g. <x nil="true"/>; attributes are not presented) or
// an ordered map from child element name to the child's content. A name that occurs more than
// once among the children of one element keeps one entry, at the place of its first occurrence,
// holding all those children's contents in document order (a list). Text beside child elements
// (mixed content), comments and processing instructions are not presented.
struct XmlNode;

struct XmlEntry {
    std::string name;
    std::vector<XmlNode> items;  // one item: a single child; more: a repeated name (a list)
};

struct XmlNode {
    bool has_children = false;      // true: `entries` is the content; false: `text` is
    std::string text;               // text-only element
    std::vector<XmlEntry> entries;  // element with child elements, in document order

    // The entry of that name, or nullptr.
    const XmlEntry* find(std::string_view name) const;
};

// A whole document: the root element's name and content.
struct XmlDocument {
    std::string root_name;
    XmlNode root;
};

// Parses a document from its bytes (UTF-8, UTF-16/32 with a byte-order mark, or a declared
// Latin-1 encoding). A document type declaration is skipped, never processed: no entity it
// declares is expanded and nothing outside the document is fetched. Throws BuildError naming
// `file` when the bytes are not a well-formed document.
XmlDocument parse_document(std::string_view bytes, const std::string& file);

// The text a table cell receives for a content: a text-only element gives its text; an element
// with child elements, or a repeated name, gives the non-empty texts of its innermost elements in
// document order, joined by "; ". Texts are presented without leading and trailing white space.
std::string cell_text(const XmlNode& node);
std::string cell_text(const XmlEntry& entry);

// ---- the record file name: Name#Formula$anything.xml ----

struct NameFormula {
    std::string name;     // text before the first "#"
    std::string formula;  // text between the first "#" and the first "$"
};
// The file name is the part of the path after its last "/" (on Windows also after the last "\").
std::string file_name_of(const std::string& path);
// False when the file name lacks "#" or "$", or its first "$" stands before its first "#".
bool has_name_formula(const std::string& path);
// Name and formula of a path of that form (has_name_formula must hold).
NameFormula name_formula(const std::string& path);

// ---- the build ----

// The record metadata table of one run: one row, labelled 0. A column keeps the value of the last
// record that set it; a column first set by a later record is added at the end.
class MetadataRow {
  public:
    void set(const std::string& column, Value v);
    std::size_t columns() const { return names_.size(); }
    DataTable table() const;  // one row, label 0 (no columns and no row when nothing is set)
    const std::vector<std::string>& names() const { return names_; }
    const std::vector<Value>& values() const { return values_; }
    bool has(const std::string& column) const { return index_.contains(column); }

  private:
    std::vector<std::string> names_;
    std::vector<Value> values_;
    std::unordered_map<std::string, std::size_t> index_;  // place of each name in names_
};

// One record's peak table before the join: columns "F", the peak element's children (by the
// names of the last peak element, "id" as "F_id") and "PK$PEAK_int_rel"; only the peaks whose
// relative intensity is at least 5, each keeping its label (its place among the peaks, from 0).
// Rules for records that do not fit:
//   - no "ms-ms-peaks", or peak elements that differ in their number of children, or a peak
//     element without child elements: no peak rows (a table with the column "F" only);
//   - exactly one peak element: a peak table of that one peak (relative intensity 100);
//   - no "intensity" child, or no intensity that is a number: every peak kept, without
//     "PK$PEAK_int_rel".
DataTable peak_table(const XmlNode& record);

// Sets the record's metadata and reference columns, name and formula in `meta` and returns the
// record table (metadata in the row labelled 0, side by side with the peak table). Throws
// BuildError naming `file` for a root other than "ms-ms" or a record without its own
// non-empty "database-id".
DataTable record_table(const XmlDocument& doc, const std::string& file, MetadataRow& meta);

// Reports the k-th of n records (k from 1) as it is started.
using RecordProgress = std::function<void(std::size_t k, std::size_t n)>;

// The whole build from record files, in the order given: the record tables (record_table)
// appended, renumbered, coerced to numbers (the accession, formula and name left as text), the
// identity columns forward filled and the library names given. It builds that table in one pass,
// each record's cells going straight into the library's columns. Throws BuildError (naming the file
// and the problem) when: the list is empty; a file name is not of the form
// Name#Formula$anything.xml (checked for all files before any is read); a file cannot be read or is
// not well-formed XML; a record's root is not "ms-ms" or it has no "database-id" of its own; no
// record gives one of the forward-filled columns.
DataTable build_library(const std::vector<std::string>& paths, const RecordProgress& progress = {});

}  // namespace kelva::library::xml
