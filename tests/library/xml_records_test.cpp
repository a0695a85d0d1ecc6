/*
 * Tests the builder that turns HMDB-style XML spectrum records into one library table, layer by
 * layer: parse_document's nested-entry view of a document, the Name#Formula$ file-name rule,
 * peak_table's relative-intensity filter, then build_library over whole record sets, its refusals,
 * and the written workbook. The cell and column_texts helpers print every number through
 * number_text, so text and numeric columns compare as plain strings such as "11.0". write_records
 * places Record fixtures in a temporary folder and returns their paths in order. Two tests rebuild
 * the expected table the long way and compare it cell by cell with build_library. That route is
 * record_table per file with one shared MetadataRow, then append, renumber, to_numeric with the
 * identity columns restored, forward_fill and rename_columns.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "library/xml_records.hpp"
#include "support/library_env.hpp"
#include "support/memory_cap.hpp"
#include "support/temp_dir.hpp"
#include "support/xml_records.hpp"
#include "table/number_text.hpp"
#include "table/ops.hpp"
#include "table/workbook.hpp"

namespace kelva::library::xml {
namespace {

using test::build_error;
using test::TempDir;
using test::xmlrec::Peak;
using test::xmlrec::peaks_with;
using test::xmlrec::Record;
using Texts = std::vector<std::string>;

// A cell as text; numbers as floating-point numbers whatever the column kind (a workbook stores
// every number as a double).
std::string cell(const DataTable& t, std::size_t row, const std::string& col) {
    // as_double yields a value only for numeric cells; those print through number_text, so an
    // integer 11 and a double 11.0 both become "11.0".
    const Value v = t.cell(row, col);
    if (const auto d = as_double(v))
        return number_text(*d);
    // Non-numeric cells, including empty ones, go through value_text; the tests expect "" for an
    // empty cell.
    return value_text(v);
}

// Gives exactly one text per row, so its size always equals t.rows().
Texts column_texts(const DataTable& t, const std::string& col) {
    Texts out;
    for (std::size_t r = 0; r < t.rows(); ++r)
        out.push_back(cell(t, r, col));
    return out;
}

// Writes each record under its file name into `dir` and returns the paths in that order.
std::vector<std::string> write_records(const TempDir& dir,
                                       const std::vector<std::pair<std::string, Record>>& recs) {
    std::vector<std::string> paths;
    for (const auto& [name, rec] : recs)
        paths.push_back(dir.write(name, rec.xml()));
    return paths;
}

// ---- the nested-map presentation ----

TEST(XmlPresentation, NestedMapsListsAndTexts) {
    // The document packs the cases in: a repeated element p, a self-closing element with an
    // attribute, padded text beside an attribute, an empty element, mixed content, a comment and a
    // CDATA section.
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<ms-ms>\n"
        "  <b>two words</b>\n"
        "  <a nil=\"true\"/>\n"
        "  <c unit=\"mg\">  1.5 \n</c>\n"
        "  <p><x>1</x></p>\n"
        "  <e></e>\n"
        "  <p><x>2</x><y>3</y></p>\n"
        "  <m>lead<q>inner</q>tail</m>\n"
        "  <!-- a comment --><d><![CDATA[a<b]]></d>\n"
        "</ms-ms>\n";
    // The second argument is the file name that parse errors quote; EncodingsAndMalformedDocuments
    // checks it in the message.
    const XmlDocument d = parse_document(doc, "t.xml");
    EXPECT_EQ(d.root_name, "ms-ms");
    ASSERT_TRUE(d.root.has_children);
    Texts names;
    for (const auto& e : d.root.entries)
        names.push_back(e.name);
    // A repeated name keeps one entry, where it first occurs.
    EXPECT_EQ(names, (Texts{"b", "a", "c", "p", "e", "m", "d"}));

    // Element a has only the nil attribute, so it yields one item holding no children and the
    // empty text.
    const XmlEntry* a = d.root.find("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 1u);
    EXPECT_FALSE(a->items[0].has_children);  // attributes only: the empty text
    EXPECT_EQ(a->items[0].text, "");
    EXPECT_EQ(cell_text(*d.root.find("b")), "two words");
    EXPECT_EQ(cell_text(*d.root.find("c")), "1.5");  // attribute not presented, blanks trimmed
    EXPECT_EQ(cell_text(*d.root.find("e")), "");
    EXPECT_EQ(cell_text(*d.root.find("d")), "a<b");

    const XmlEntry* p = d.root.find("p");
    // The two p elements merge into the single entry listed above, each occurrence becoming one
    // item.
    ASSERT_EQ(p->items.size(), 2u);  // a list
    EXPECT_EQ(p->items[0].find("x")->items[0].text, "1");
    // Items keep their own children: y exists only in the second p, so items[1] is where it is
    // found.
    EXPECT_EQ(p->items[1].find("y")->items[0].text, "3");
    EXPECT_EQ(cell_text(*p), "1; 2; 3");  // a list: its innermost texts in document order

    const XmlEntry* m = d.root.find("m");  // mixed content: only the child elements count
    ASSERT_TRUE(m->items[0].has_children);
    EXPECT_EQ(cell_text(*m), "inner");
}

// The DOCTYPE declares an internal entity, an external SYSTEM entity pointing at a real temporary
// file, and an entity built from four copies of the first; every reference to them must stay
// literal text.
TEST(XmlPresentation, DocumentTypeDeclarationIsNotProcessed) {
    TempDir dir;
    // The file's content is a marker that must never reach any parsed text.
    const std::string secret = dir.write("secret.txt", "SECRET-CONTENT");
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE ms-ms [\n"
        "  <!ENTITY inner \"EXPANDED\">\n"
        "  <!ENTITY outer SYSTEM \"file://" +
        secret +
        "\">\n"
        "  <!ENTITY lol \"&inner;&inner;&inner;&inner;\">\n"
        "]>\n"
        "<ms-ms><notes>&inner;</notes><solvent>&outer;</solvent>"
        "<sample-source>&lol;</sample-source><predicted>&lt;&#65;</predicted>"
        "</ms-ms>\n";
    const XmlDocument d = parse_document(doc, "t.xml");
    EXPECT_EQ(cell_text(*d.root.find("notes")), "&inner;");
    EXPECT_EQ(cell_text(*d.root.find("solvent")), "&outer;");
    EXPECT_EQ(cell_text(*d.root.find("sample-source")), "&lol;");
    // Only the predefined entities and character references are expanded.
    EXPECT_EQ(cell_text(*d.root.find("predicted")), "<A");
    // Checks every entry, not only the four named ones, so no element anywhere holds the internal
    // entity's replacement text.
    for (const auto& e : d.root.entries)
        EXPECT_EQ(cell_text(e).find("EXPANDED"), std::string::npos) << e.name;
}

TEST(XmlPresentation, EncodingsAndMalformedDocuments) {
    // Latin-1 as declared, UTF-8 with a byte-order mark.
    const XmlDocument latin = parse_document(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ms-ms><n>\xE9</n></ms-ms>", "l.xml");
    // The single Latin-1 byte is converted to its two-byte UTF-8 form.
    EXPECT_EQ(cell_text(*latin.root.find("n")), "\xC3\xA9");
    // The byte-order mark is dropped and the UTF-8 text kept as is.
    const XmlDocument bom = parse_document("\xEF\xBB\xBF<ms-ms><n>\xC3\xA9</n></ms-ms>", "b.xml");
    EXPECT_EQ(cell_text(*bom.root.find("n")), "\xC3\xA9");

    // Empty, blank, mismatched tags, unclosed elements and plain text are each refused with the
    // same message form.
    for (const std::string bad : {"", "   ", "<ms-ms><a>1</b></ms-ms>", "<ms-ms><a>", "plain"}) {
        // build_error runs the callable and returns the message of the error it raises; the path
        // given here must appear in that message.
        const std::string m = build_error([&] { parse_document(bad, "/data/broken#C$1.xml"); });
        EXPECT_NE(m.find("The record file /data/broken#C$1.xml is not well-formed XML"),
                  std::string::npos)
            << bad << ": " << m;
    }
}

// ---- the file-name convention ----

TEST(XmlFileName, NameAndFormula) {
    // name and formula are checked only for cases that has_name_formula accepts.
    struct Case {
        std::string path;
        bool ok;
        std::string name, formula;
    };
    // The name is the text before the first "#" and the formula runs from there to the next "$".
    // For "A#B#C$D$E" that gives "A" and "B#C". An empty name, as in "#C2$", is accepted. Only the
    // last path component counts, so the "#" and "$" in "/x#y$z/" do not help.
    const Case cases[] = {
        {"/data/Glucose#C6H12O6$1.xml", true, "Glucose", "C6H12O6"},
        {"C:/libs/5,6-trans-Vitamin D3#C27H44O$370739.xml", true, "5,6-trans-Vitamin D3",
         "C27H44O"},
        {"Glucose#C6H12O6$1.xml", true, "Glucose", "C6H12O6"},
        {"/a#b/x/A#B#C$D$E.xml", true, "A", "B#C"},  // only the part after the last "/"
        {"/d/#C2$.xml", true, "", "C2"},
        {"/d/Glucose.xml", false, "", ""},
        {"/d/Glucose#C6H12O6.xml", false, "", ""},
        {"/d/Glucose$1.xml", false, "", ""},
        {"/d/A$1#C6.xml", false, "", ""},  // "$" before "#"
        {"/x#y$z/plain.xml", false, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_name_formula(c.path), c.ok) << c.path;
        if (!c.ok)
            continue;
        const NameFormula nf = name_formula(c.path);
        EXPECT_EQ(nf.name, c.name) << c.path;
        EXPECT_EQ(nf.formula, c.formula) << c.path;
    }
#ifdef _WIN32
    // On Windows the backslash separates folders, so only the final component is returned.
    EXPECT_EQ(file_name_of("C:\\libs\\Glucose#C6H12O6$1.xml"), "Glucose#C6H12O6$1.xml");
#else
    // A backslash is an ordinary file-name character here.
    EXPECT_EQ(file_name_of("/d/a\\Glucose#C6H12O6$1.xml"), "a\\Glucose#C6H12O6$1.xml");
#endif
}

// ---- peak tables ----

TEST(XmlPeaks, RelativeIntensityAndFivePercentRule) {
    // Intensities 200, 100, 9 and 10 give relative values of 100, 50, 4.5 and 5. The 4.5 % peak is
    // dropped, while 5 % exactly is kept.
    Record r;
    r.peaks = peaks_with({"200", "100", "9", "10"});
    const XmlDocument d = parse_document(r.xml(), "r.xml");
    const DataTable t = peak_table(d.root);
    EXPECT_EQ(t.names(), (Texts{"F", "F_id", "ms-ms-id", "mass-charge", "intensity", "molecule-id",
                                "PK$PEAK_int_rel"}));
    // Labels keep the kept peaks' original zero-based positions 0, 1 and 3, and the F names number
    // them from one, giving F_1, F_2 and F_4.
    EXPECT_EQ(t.labels(), (std::vector<std::int64_t>{0, 1, 3}));
    EXPECT_EQ(column_texts(t, "F"), (Texts{"F_1", "F_2", "F_4"}));
    EXPECT_EQ(column_texts(t, "PK$PEAK_int_rel"), (Texts{"100.0", "50.0", "5.0"}));
    EXPECT_EQ(column_texts(t, "intensity"), (Texts{"200.0", "100.0", "10.0"}));

    // Unrounded: 9 of 200 is 4.5 and dropped; 10 of 200 is kept.
    Record r2;
    // Intensities 3 and 7 give 3/7 of 100, about 42.86 %, which is stored unrounded and clears the
    // 5 % rule.
    r2.peaks = peaks_with({"3", "7"});
    const DataTable t2 = peak_table(parse_document(r2.xml(), "r.xml").root);
    ASSERT_EQ(t2.rows(), 2u);
    EXPECT_DOUBLE_EQ(*t2.column("PK$PEAK_int_rel").number_at(0), 3.0 / 7.0 * 100.0);
}

// Whenever the peaks cannot form a table (none, empty, peaks with different child counts, or a
// peak with bare text), the result is the lone F column with zero rows. Without a numeric
// intensity every peak is kept and no PK$PEAK_int_rel column is added.
TEST(XmlPeaks, RecordsWhosePeaksDoNotFit) {
    struct Case {
        std::string what, peaks_xml;
        Texts columns;
        std::size_t rows;
    };
    const std::string p1 = test::xmlrec::peak_xml({"1", "100.5", "50"});
    const std::string p2 = test::xmlrec::peak_xml({"2", "101.5", "100"});
    const Case cases[] = {
        {"no ms-ms-peaks", "", {"F"}, 0},
        {"empty ms-ms-peaks", "<ms-ms-peaks/>", {"F"}, 0},
        {"one peak is a list of one",
         "<ms-ms-peaks>" + p1 + "</ms-ms-peaks>",
         {"F", "F_id", "ms-ms-id", "mass-charge", "intensity", "molecule-id", "PK$PEAK_int_rel"},
         1},
        {"children differ in number",
         "<ms-ms-peaks>" + p1 + "<ms-ms-peak><id>2</id><intensity>3</intensity></ms-ms-peak>" +
             "</ms-ms-peaks>",
         {"F"},
         0},
        {"peak without children",
         "<ms-ms-peaks>" + p1 + "<ms-ms-peak>7</ms-ms-peak></ms-ms-peaks>",
         {"F"},
         0},
        {"no intensity: every peak kept",
         "<ms-ms-peaks><ms-ms-peak><id>1</id><mass-charge>5</mass-charge></ms-ms-peak>"
         "<ms-ms-peak><id>2</id><mass-charge>6</mass-charge></ms-ms-peak></ms-ms-peaks>",
         {"F", "F_id", "mass-charge"},
         2},
        {"no intensity is a number",
         "<ms-ms-peaks><ms-ms-peak><id>1</id><intensity>high</intensity></ms-ms-peak>"
         "<ms-ms-peak><id>2</id><intensity nil=\"true\"/></ms-ms-peak></ms-ms-peaks>",
         {"F", "F_id", "intensity"},
         2},
        {"columns named by the last peak",
         "<ms-ms-peaks><ms-ms-peak><id>1</id><intensity>100</intensity></ms-ms-peak>"
         "<ms-ms-peak><key>2</key><level>40</level></ms-ms-peak></ms-ms-peaks>",
         {"F", "key", "level"},
         2},
        {"other children of ms-ms-peaks are not peaks",
         "<ms-ms-peaks>" + p1 + "<note>x</note>" + p2 + "</ms-ms-peaks>",
         {"F", "F_id", "ms-ms-id", "mass-charge", "intensity", "molecule-id", "PK$PEAK_int_rel"},
         2},
    };
    for (const auto& c : cases) {
        // Each case's peaks sit in a minimal ms-ms record that has only a database-id besides
        // them.
        const std::string xml = "<ms-ms><database-id>H1</database-id>" + c.peaks_xml + "</ms-ms>";
        const DataTable t = peak_table(parse_document(xml, "r.xml").root);
        EXPECT_EQ(t.names(), c.columns) << c.what;
        EXPECT_EQ(t.rows(), c.rows) << c.what;
    }
}

// ---- whole builds ----

TEST(XmlBuild, FirstPeakBelowFivePercentGivesAMetadataOnlyRow) {
    // Intensities 1, 100 and 50 drop the 1 % first peak. Its row survives as the record's metadata
    // row with an empty F, and the kept peaks follow as F_2 and F_3.
    TempDir dir;
    Record r;
    r.peaks = peaks_with({"1", "100", "50"});
    const DataTable t = build_library(write_records(dir, {{"Glucose#C6H12O6$1.xml", r}}));
    // Metadata columns come first, reference fields carry the " //references" suffix, and peak
    // columns follow. mass-charge, intensity, database-id, the formula and the name appear under
    // their renamed headers.
    EXPECT_EQ(t.names(), (Texts{"id", "ionization-mode", "ACCESSION", "id //references",
                                "pubmed-id //references", "database //references", "CH$FORMULA",
                                "CH$NAME", "F", "F_id", "ms-ms-id", "PK$PEAK_m/z", "PK$PEAK_int",
                                "molecule-id", "PK$PEAK_int_rel"}));
    ASSERT_EQ(t.rows(), 3u);
    EXPECT_EQ(column_texts(t, "F"), (Texts{"", "F_2", "F_3"}));
    EXPECT_EQ(column_texts(t, "PK$PEAK_m/z"), (Texts{"", "101.5", "102.5"}));
    // Forward filled into the peak rows...
    EXPECT_EQ(column_texts(t, "ACCESSION"), (Texts{"HMDB0000001", "HMDB0000001", "HMDB0000001"}));
    EXPECT_EQ(column_texts(t, "CH$FORMULA"), (Texts{"C6H12O6", "C6H12O6", "C6H12O6"}));
    EXPECT_EQ(column_texts(t, "CH$NAME"), (Texts{"Glucose", "Glucose", "Glucose"}));
    // Only the id of the references is among the forward-filled columns; the other reference
    // fields stay in the first row.
    EXPECT_EQ(column_texts(t, "id //references"), (Texts{"11.0", "11.0", "11.0"}));
    // ...every other metadata column only in the first row.
    EXPECT_EQ(column_texts(t, "ionization-mode"), (Texts{"Positive", "", ""}));
    EXPECT_EQ(column_texts(t, "pubmed-id //references"), (Texts{"18953024.0", "", ""}));
    EXPECT_EQ(column_texts(t, "id"), (Texts{"1.0", "", ""}));
}

// Three records exercise shared metadata across files. The first record's first peak shares its
// row with the metadata; the second has one peak and two references; the third has neither peaks
// nor references.
TEST(XmlBuild, RecordsCarryMetadataAndReferencesForward) {
    TempDir dir;
    Record first;  // first peak kept: metadata and peak share the first row
    first.metadata =
        "<id>1</id><solvent>water</solvent><ionization-mode>Positive</ionization-mode>";
    first.peaks = peaks_with({"100", "20"});
    Record second;  // no solvent, two references, exactly one peak
    second.metadata = "<id>2</id><ionization-mode>Negative</ionization-mode><extra>new</extra>";
    second.database_id = "HMDB0000002";
    second.references = "<references>" + test::xmlrec::reference_xml("21", "1") +
                        test::xmlrec::reference_xml("22", "2") + "</references>";
    second.peaks = peaks_with({"40"});
    Record third;  // no references at all, no peaks
    third.metadata = "<id>3</id>";
    third.database_id = "HMDB0000003";
    third.references = "-";
    const DataTable t = build_library(
        write_records(dir, {{"A#C1$1.xml", first}, {"B#C2$2.xml", second}, {"C#C3$3.xml", third}}));

    // Columns appear in first-met order, so an element seen only in the second record comes last.
    EXPECT_EQ(t.names().back(), "extra");  // first met in a later record: added at the end
    ASSERT_EQ(t.rows(), 4u);
    // F numbering restarts for each record, and a record without peaks yields one row with an
    // empty F.
    EXPECT_EQ(column_texts(t, "F"), (Texts{"F_1", "F_2", "F_1", ""}));
    EXPECT_EQ(column_texts(t, "ACCESSION"),
              (Texts{"HMDB0000001", "HMDB0000001", "HMDB0000002", "HMDB0000003"}));
    EXPECT_EQ(column_texts(t, "CH$NAME"), (Texts{"A", "A", "B", "C"}));
    EXPECT_EQ(column_texts(t, "CH$FORMULA"), (Texts{"C1", "C1", "C2", "C3"}));
    // A record's own metadata sits only on its first row; the peak row of the first record stays
    // empty.
    EXPECT_EQ(column_texts(t, "id"), (Texts{"1.0", "", "2.0", "3.0"}));
    // The missing element and the references repeat the earlier record's values.
    EXPECT_EQ(column_texts(t, "solvent"), (Texts{"water", "", "water", "water"}));
    EXPECT_EQ(column_texts(t, "ionization-mode"), (Texts{"Positive", "", "Negative", "Negative"}));
    EXPECT_EQ(column_texts(t, "id //references"), (Texts{"11.0", "11.0", "11.0", "11.0"}));
    EXPECT_EQ(column_texts(t, "pubmed-id //references"),
              (Texts{"18953024.0", "", "18953024.0", "18953024.0"}));
    EXPECT_EQ(column_texts(t, "extra"), (Texts{"", "", "new", "new"}));
    // The single peak is kept at 100 %.
    EXPECT_EQ(column_texts(t, "PK$PEAK_int_rel"), (Texts{"100.0", "20.0", "100.0", ""}));
    EXPECT_EQ(column_texts(t, "PK$PEAK_int"), (Texts{"100.0", "20.0", "40.0", ""}));
}

// Coercion runs over the whole built table. The identity columns are exempt even when every value
// in them looks like a number, as with database_id "12345" and the file name "7".
TEST(XmlBuild, NumericCoercionOverTheWholeTableKeepsIdentityText) {
    TempDir dir;
    Record a;
    a.metadata = "<sample-mass>n/a</sample-mass><notes>delivery=LC</notes>";
    a.database_id = "12345";  // looks like a number
    a.peaks = peaks_with({"100"});
    Record b;
    b.metadata = "<sample-mass>1.0</sample-mass><notes>plain</notes>";
    b.database_id = "HMDB0000002";
    b.peaks = peaks_with({"100"});
    const DataTable t =
        build_library(write_records(dir, {{"7#C1$1.xml", a}, {"Beta#C2$2.xml", b}}));
    // A column with one number is numeric: its other texts become empty.
    EXPECT_TRUE(t.column("sample-mass").is_numeric());
    // The text "n/a" cannot become a number, so in the numeric column it turns into an empty cell.
    EXPECT_EQ(column_texts(t, "sample-mass"), (Texts{"", "1.0"}));
    EXPECT_EQ(column_texts(t, "notes"), (Texts{"delivery=LC", "plain"}));
    // Accession, name and formula stay texts in every row.
    EXPECT_FALSE(t.column("ACCESSION").is_numeric());
    EXPECT_FALSE(t.column("CH$NAME").is_numeric());
    EXPECT_EQ(column_texts(t, "ACCESSION"), (Texts{"12345", "HMDB0000002"}));
    EXPECT_EQ(column_texts(t, "CH$NAME"), (Texts{"7", "Beta"}));
    // The stored cell is the std::string alternative, not a number printed as text.
    EXPECT_TRUE(std::holds_alternative<std::string>(t.cell(0, "ACCESSION")));
}

// Builds the library the step-by-step way (append each record table to the accumulated table,
// renumber, coerce, every record) and compares it with build_library cell by cell.
TEST(XmlBuild, OneAppendAndOneCoercionEqualTheStepwiseFold) {
    TempDir dir;
    std::vector<std::pair<std::string, Record>> recs;
    // The sample-mass values mix a non-number, an empty text, a decimal, a word and an integer, so
    // coercion has to decide on a column filled from several records.
    const char* masses[] = {"n/a", "", "2.5", "x", "7"};
    for (int i = 0; i < 5; ++i) {
        Record r;
        r.metadata = "<id>" + std::to_string(i) + "</id><sample-mass>" + masses[i] +
                     "</sample-mass>" + (i % 2 ? "<odd>yes</odd>" : "<code>1e3</code>");
        r.database_id = "HMDB000000" + std::to_string(i);
        // Record 3 has no references and must take the reference values carried from record 2.
        if (i == 3)
            r.references = "-";
        // Record 2's first peak is 4 % of 100 and is dropped, and its third intensity is the word
        // "high"; the other records keep 100, 60 and drop 3.
        r.peaks = peaks_with(i == 2 ? std::vector<std::string>{"4", "100", "high"}
                                    : std::vector<std::string>{"100", "60", "3"});
        recs.push_back({"N" + std::to_string(i) + "#C" + std::to_string(i) + "$x.xml", r});
    }
    const auto paths = write_records(dir, recs);
    const DataTable built = build_library(paths);

    // meta is passed to every record_table call in file order, so each record sees the metadata
    // carried from the ones before it.
    MetadataRow meta;
    DataTable acc;
    for (const auto& p : paths) {
        const DataTable rec = record_table(parse_document(test::read_file(p), p), p, meta);
        DataTable next = append_rows(acc, rec);
        next.renumber();
        // Coercion runs after every append, and the three identity columns are put back from the
        // uncoerced table each time.
        DataTable coerced = to_numeric(next);
        for (const char* keep : {"database-id", "chemical formula", "Name"})
            coerced.set_column(keep, next.column(keep));
        acc = coerced;
    }
    // Forward filling and renaming happen once, after the loop, and renaming comes last, so
    // forward_fill still uses the old column names.
    acc = forward_fill(acc, {"database-id", "chemical formula", "id //references", "Name"});
    acc = rename_columns(acc, {{"database-id", "ACCESSION"},
                               {"chemical formula", "CH$FORMULA"},
                               {"mass-charge", "PK$PEAK_m/z"},
                               {"intensity", "PK$PEAK_int"},
                               {"Name", "CH$NAME"}});

    ASSERT_EQ(built.names(), acc.names());
    ASSERT_EQ(built.rows(), acc.rows());
    for (const auto& name : acc.names()) {
        // Column kinds must match as well as texts, since an empty numeric cell and an empty text
        // cell print the same.
        EXPECT_EQ(built.column(name).is_numeric(), acc.column(name).is_numeric()) << name;
        for (std::size_t r = 0; r < acc.rows(); ++r)
            EXPECT_EQ(cell(built, r, name), cell(acc, r, name)) << name << " row " << r;
    }
}

// Each refused set must produce a message holding every listed part, usually the offending file's
// name and the reason.
TEST(XmlBuild, RefusedRecordSets) {
    TempDir dir;
    Record good;
    good.peaks = peaks_with({"100"});
    Record wrong_root = good;
    wrong_root.root = "spectrum";
    Record no_id = good;
    no_id.database_id = "";
    Record empty_id = good;
    // A blank database-id counts as no identifier at all.
    empty_id.database_id = " ";
    Record no_ref = good;
    // An empty references element leaves no record with exactly one reference, and the message
    // then names the "id //references" column.
    no_ref.references = "<references/>";
    const std::string g = dir.write("Good#C1$1.xml", good.xml());

    struct Case {
        std::string what;
        std::vector<std::string> paths;
        Texts message_parts;
    };
    // In the names case every badly named file is listed and the good file is not required in the
    // message. The missing file is only a path in the folder, never written.
    const Case cases[] = {
        {"nothing picked", {}, {"No record file is picked"}},
        {"names not of the form",
         {g, dir.write("plain.xml", good.xml()), dir.write("G#C.xml", good.xml())},
         {"Name#Formula$anything.xml", "plain.xml", "G#C.xml"}},
        {"missing file", {g, dir.file("Gone#C1$1.xml")}, {"Gone#C1$1.xml", "cannot be read"}},
        {"not XML",
         {g, dir.write("Bad#C1$1.xml", "<ms-ms><id>")},
         {"Bad#C1$1.xml", "not well-formed"}},
        {"root not ms-ms",
         {dir.write("Root#C1$1.xml", wrong_root.xml())},
         {"Root#C1$1.xml", "\"spectrum\""}},
        {"no database-id",
         {g, dir.write("NoId#C1$1.xml", no_id.xml())},
         {"NoId#C1$1.xml", "database-id"}},
        {"empty database-id",
         {dir.write("Empty#C1$1.xml", empty_id.xml())},
         {"Empty#C1$1.xml", "database-id"}},
        {"no record with one reference",
         {dir.write("NoRef#C1$1.xml", no_ref.xml())},
         {"\"id //references\""}},
    };
    for (const auto& c : cases) {
        const std::string m = build_error([&] { build_library(c.paths); });
        for (const auto& part : c.message_parts)
            EXPECT_NE(m.find(part), std::string::npos) << c.what << ": " << m;
    }
}

// A record that declares UTF-8 but holds other bytes is refused naming its file and element,
// before the workbook writer could only name a cell.
TEST(XmlBuild, TextsThatAreNotUtf8NameTheRecordFile) {
    TempDir dir;
    struct Case {
        std::string file;
        Record record;
        std::string element;
    };
    Record metadata;
    // The byte 0xE9 stands alone here and is not valid UTF-8, though the record declares UTF-8.
    metadata.metadata = "<id>1</id><ionization-mode>Posit\xE9ve</ionization-mode>";
    Record reference;
    reference.references =
        "<references><reference><id>11</id><database>HMDB\xFF</database>"
        "</reference></references>";
    Record peak;
    // Text ids stay text in the library (a numeric column would empty them).
    peak.peaks = {{"a", "100.5", "100"}, {"b\xC0", "101.5", "90"}};
    const Case cases[] = {
        {"Meta#C1$1.xml", metadata, "ionization-mode"},
        {"Ref#C1$1.xml", reference, "database"},
        {"Peak#C1$1.xml", peak, "F_id"},
        {"Caf\xE9#C1$1.xml", Record{.peaks = peaks_with({"100"})}, "file name"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write(c.file, c.record.xml());
        // The whole message is compared, so its wording is fixed.
        EXPECT_EQ(build_error([&] { build_library({path}); }),
                  "The record file " + path + " is not UTF-8 text: \"" + c.element +
                      "\" holds bytes that are not UTF-8.");
    }
}

TEST(XmlBuild, MoreMetadataElementsThanASheetHoldsAreRefused) {
    TempDir dir;
    Record wide;
    wide.peaks = peaks_with({"100"});
    // 20000 distinct elements exceed the 16,384 columns one sheet can hold, giving the message
    // below.
    for (int i = 0; i < 20000; ++i)
        wide.metadata += "<m" + std::to_string(i) + ">v</m" + std::to_string(i) + ">";
    const std::string path = dir.write("Wide#C1$1.xml", wide.xml());
    EXPECT_EQ(build_error([&] { build_library({path}); }),
              "The record file " + path +
                  " has more metadata elements than the 16,384 columns one workbook sheet holds.");
}

TEST(XmlBuild, RunningOutOfMemoryNamesTheFile) {
    // The memory-cap helper cannot be relied on under sanitizers, so the test is skipped there.
    if (!test::kMemoryCapWorks)
        GTEST_SKIP() << "the sanitizers do not throw when memory runs out";
    TempDir dir;
    Record big;
    big.peaks = peaks_with({"100"});
    // The notes text is 48 MiB, three times the 16 MiB cap set below.
    big.metadata += "<notes>" + std::string(std::size_t(48) << 20, 'x') + "</notes>";
    const std::string path = dir.write("Big#C1$1.xml", big.xml());
    // Clearing the test's own copy leaves only the builder's reading of the file to hit the cap.
    big.metadata.clear();
    EXPECT_EQ(test::error_under_memory_cap(std::size_t(16) << 20, [&] { build_library({path}); }),
              "not enough memory to read " + path);
}

// Eight paths that break the naming rule and exist nowhere. The error concerns their names, not
// unreadable files, so the names are checked before any read. The message lists five names and
// summarises the other three.
TEST(XmlBuild, FileNamesAreCheckedBeforeAnyFileIsRead) {
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::size_t> reported;
    for (int i = 0; i < 8; ++i)
        paths.push_back(dir.file("bad" + std::to_string(i) + ".xml"));
    const std::string m = build_error(
        [&] { build_library(paths, [&](std::size_t k, std::size_t) { reported.push_back(k); }); });
    EXPECT_NE(m.find("bad4.xml"), std::string::npos) << m;
    EXPECT_EQ(m.find("bad5.xml"), std::string::npos) << m;  // the first five are named
    EXPECT_NE(m.find("\nand 3 more"), std::string::npos) << m;
    EXPECT_TRUE(reported.empty());
}

// ---- the real HMDB records ----

TEST(XmlBuild, RealHmdbRecords) {
    // KELVA_FIXTURES gives the folder of real HMDB records bundled with the tests.
    const std::string d = std::string(KELVA_FIXTURES) + "/hmdb-msms/";
    const std::vector<std::string> paths = {d + "1-Methylhistidine#C7H11N3O2$1.xml",
                                            d + "1-Methylhistidine#C7H11N3O2$2.xml",
                                            d + "N-Methyltryptamine#C11H14N2$446575.xml",
                                            d + "5,6-trans-Vitamin D3#C27H44O$370739.xml"};
    const DataTable t = build_library(paths);

    // The first record: peaks 3.41, 47.49, 3.09, 100, 13.24; the first one is below 5 %.
    EXPECT_EQ(cell(t, 0, "F"), "");
    EXPECT_EQ(cell(t, 0, "ACCESSION"), "HMDB0000001");
    EXPECT_EQ(cell(t, 0, "instrument-type"), "Quattro_QQQ");
    EXPECT_EQ(cell(t, 0, "notes"), "delivery=LC\nanalyzer=Triple_Quad");
    EXPECT_EQ(cell(t, 0, "sample-concentration"), "");  // nil="true"
    EXPECT_EQ(cell(t, 0, "ref-text //references").substr(0, 18), "Wishart DS, Knox C");
    EXPECT_EQ(cell(t, 0, "database-id //references"), "HMDB00001");
    EXPECT_EQ(column_texts(t, "F").size(), t.rows());
    // Peak 3 at 3.09 % is dropped too, so the first record's kept peaks are F_2, F_4 and F_5 on
    // rows 1 to 3.
    EXPECT_EQ((Texts{cell(t, 1, "F"), cell(t, 2, "F"), cell(t, 3, "F")}),
              (Texts{"F_2", "F_4", "F_5"}));
    EXPECT_EQ(cell(t, 1, "PK$PEAK_m/z"), "124.2");
    // The relative intensity is kept unrounded; number_text prints it to the digits shown.
    EXPECT_EQ(cell(t, 1, "PK$PEAK_int_rel"), "47.4945730526");
    EXPECT_EQ(cell(t, 1, "F_id"), "824.0");
    EXPECT_EQ(cell(t, 2, "PK$PEAK_int_rel"), "100.0");
    EXPECT_EQ(cell(t, 3, "CH$NAME"), "1-Methylhistidine");
    EXPECT_EQ(cell(t, 3, "CH$FORMULA"), "C7H11N3O2");
    EXPECT_EQ(cell(t, 3, "id //references"), "1.0");
    EXPECT_EQ(cell(t, 3, "instrument-type"), "");

    // Every row has its accession, formula and name; the later records are there.
    Texts accessions = column_texts(t, "ACCESSION");
    for (std::size_t r = 0; r < t.rows(); ++r) {
        EXPECT_FALSE(accessions[r].empty()) << r;
        EXPECT_FALSE(cell(t, r, "CH$FORMULA").empty()) << r;
    }
    EXPECT_NE(std::find(accessions.begin(), accessions.end(), "HMDB0004370"), accessions.end());
    EXPECT_EQ(accessions.back(), "HMDB0006719");
    EXPECT_EQ(cell(t, t.rows() - 1, "CH$NAME"), "5,6-trans-Vitamin D3");

    // Written and read back, the workbook holds the same cells.
    TempDir out;
    // workbook_path joins the folder and library name into the .xlsx path that write_library
    // fills.
    const std::string path = workbook_path(out.str(), "Urine_lib");
    write_library(t, path);
    const DataTable back = read_workbook(path);
    EXPECT_EQ(back.names(), t.names());
    ASSERT_EQ(back.rows(), t.rows());
    // The unrounded double survives the workbook round trip unchanged.
    EXPECT_EQ(cell(back, 1, "PK$PEAK_int_rel"), "47.4945730526");
    EXPECT_EQ(cell(back, 3, "CH$NAME"), "1-Methylhistidine");
}

TEST(XmlBuild, EdgeCaseRecords) {
    const std::string d = std::string(KELVA_FIXTURES) + "/hmdb-msms/";
    TempDir dir;
    // Copied under names of the form the builder needs.
    const std::string no_peaks = dir.write(
        "NoPeaks#C1$1.xml",
        test::read_file(d + "edge-cases/HMDB0001875_ms_ms_spectrum_1768_experimental.xml"));
    const std::string missing =
        dir.write("Missing#C2$2.xml", test::read_file(d + "edge-cases/missing_values.xml"));
    const DataTable t = build_library({no_peaks, missing});
    EXPECT_EQ(cell(t, 0, "ACCESSION"), "HMDB0001875");
    // A record with no peaks gives a single metadata row with an empty F.
    EXPECT_EQ(cell(t, 0, "F"), "");  // no peaks: one row of metadata
    EXPECT_EQ(cell(t, 1, "ACCESSION"), "HMDB0000001");
    // An element with nothing inside yields the empty text, not a carried value.
    EXPECT_EQ(cell(t, 1, "instrument-type"), "");  // an empty element is the empty text
    EXPECT_EQ(cell(t, 0, "instrument-type"), "Quattro_QQQ");
    EXPECT_EQ(cell(t, 1, "nil-classes"), "");  // carried from the first record: empty text
}

// The library is built in one pass, without a table per record; it must be the table the record
// tables give when appended, renumbered, coerced (identity columns kept as text), forward filled
// and renamed.
TEST(XmlBuild, OnePassBuildEqualsAppendingTheRecordTables) {
    // These helpers build record texts directly, so each case lists only what differs between
    // records.
    const auto peak = [](const std::string& children) {
        return "<ms-ms-peak>" + children + "</ms-ms-peak>";
    };
    const auto p3 = [&](int id, const std::string& mz, const std::string& in) {
        return peak("<id>" + std::to_string(id) + "</id><mass-charge>" + mz +
                    "</mass-charge><intensity>" + in + "</intensity>");
    };
    const auto record = [](const std::string& acc, const std::string& meta,
                           const std::string& peaks) {
        return "<ms-ms><id>7</id>" + meta + "<database-id>" + acc +
               "</database-id><references><reference><id>R" + acc +
               "</id></reference></references><ms-ms-peaks>" + peaks + "</ms-ms-peaks></ms-ms>";
    };
    struct Case {
        const char* what;
        std::vector<std::string> records;
    };
    // The cases aim at the one-pass build's corners: a first peak dropped below 5 %, a late
    // metadata column, a peak child literally named F, peaks of differing shapes, records with
    // zero or one peak, non-numeric and zero intensities, and an id beside an F_id.
    const std::vector<Case> cases = {
        {"integer peaks, the first one below five percent, a late metadata element",
         {record("A", "", p3(1, "100", "1") + p3(2, "200", "50") + p3(3, "300", "100")),
          record("B", "<late>9</late>", p3(4, "101", "60") + p3(5, "201", "100"))}},
        {"a peak child named F, peaks of different shapes, no peaks, one peak",
         {record("A", "", peak("<F>x</F><intensity>5</intensity>")),
          record("B", "", p3(1, "1", "5") + peak("<id>2</id><mass-charge>3</mass-charge>")),
          record("C", "", ""), record("D", "", p3(9, "55.5", "7"))}},
        {"a decimal only in a dropped peak still makes its record's column Float",
         {record("A", "", p3(6, "100", "100") + p3(7, "1.5", "1"))}},
        {"intensities that are not numbers, zero intensities, an id beside an F_id",
         {record("A", "", p3(1, "12", "abc") + p3(2, "13", "")),
          record("B", "", p3(3, "1", "0") + p3(4, "2", "0")),
          record("C", "", peak("<id>1</id><F_id>2</F_id><intensity>3</intensity>"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        std::vector<std::string> files;
        MetadataRow meta;
        std::vector<DataTable> parts;
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            // The files are named "N<i>#C$<i>.xml", so each record gets the formula "C".
            files.push_back(d.write("N" + std::to_string(i) + "#C$" + std::to_string(i) + ".xml",
                                    c.records[i]));
            parts.push_back(
                record_table(parse_document(c.records[i], files.back()), files.back(), meta));
        }
        // The expected table comes from appending all record tables first and coercing once,
        // unlike the per-step coercion of the earlier fold test.
        DataTable all = append_all(parts);
        all.renumber();
        DataTable expected = to_numeric(all);
        for (const char* keep : {"database-id", "chemical formula", "Name"})
            expected.set_column(keep, all.column(keep));
        expected =
            forward_fill(expected, {"database-id", "chemical formula", "id //references", "Name"});
        expected = rename_columns(expected, {{"database-id", "ACCESSION"},
                                             {"chemical formula", "CH$FORMULA"},
                                             {"mass-charge", "PK$PEAK_m/z"},
                                             {"intensity", "PK$PEAK_int"},
                                             {"Name", "CH$NAME"}});
        const DataTable t = build_library(files);
        EXPECT_EQ(t.names(), expected.names());
        // table_texts compares every cell as text; the kind check below then separates an empty
        // numeric cell from an empty text.
        EXPECT_EQ(test::table_texts(t), test::table_texts(expected));
        ASSERT_EQ(t.cols(), expected.cols());
        for (std::size_t i = 0; i < t.cols(); ++i)
            EXPECT_EQ(t.column(i).kind(), expected.column(i).kind()) << t.names()[i];
    }
}

}  // namespace
}  // namespace kelva::library::xml
