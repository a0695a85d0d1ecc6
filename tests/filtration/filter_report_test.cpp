/*
 * Tests the filter with its per-metabolite report, and the HTML page built from that report.
 * cases_method builds one method in which each metabolite takes a different way through the
 * filter. filter_with_report turns it into a FilterOutcome of decisions, and report_html renders
 * that outcome together with the limits. The tests check the decisions directly, then look for
 * exact HTML snippets inside each metabolite's section, read SVG attributes of the plot, and check
 * escaping. write_filter_report must write exactly the bytes of report_html beside the Final
 * Result.
 */
#include "filtration/filter_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "filter_tables.hpp"
#include "support/error_of.hpp"
#include "support/temp_dir.hpp"
#include "table/ops.hpp"

namespace kelva::filtration {
namespace {

using test::error_of;
using test::TempDir;
using test::filter::E;
using test::filter::method_table;
using test::filter::Row;

// The limits come in the order RT, width, height; the page shows them as 1.0 %, 10.0 % and 5.0.
// The height test is made on Ratio: row 5, with Ratio 1, fails it.
const Limits kLimits{1, 10, 5};

// One metabolite for each way through the filter, in this order of first occurrence.
const std::vector<Row> kCases{
    {"Kept", "P", 10, 4, 10},       // 0 parent, passes
    {"Kept", "D", 10.05, 4, 6},     // 1 passes
    {"Kept", "F", 10.5, 4, 6},      // 2 RT 5 % off
    {"NoP", "D", 10, 4, 10},        // 3
    {"NoP", "F", 10, 4, 10},        // 4
    {"LowP", "P", 8, 3, 1},         // 5 parent fails the height test
    {"LowP", "D", 8, 3, 9},         // 6 passes
    {"NoD", "P", 8, 3, 9},          // 7
    {"NoD", "P__", 8, 3, 9},        // 8
    {"NoD", "F", 8, 3, 9},          // 9
    {"DFails", "P", 5, 2, 9},       // 10
    {"DFails", "D", E, 2, 9},       // 11 no RT
    {"DFails", "D", 5, 2.5, 2},     // 12 width 25 % off and Ratio too low
    {"Kept", "D", 9, 4, E},         // 13 RT 10 % off, no Ratio
    {nullptr, "D", 1, 1, 1},        // 14 no Metabolite ID
    {"Odd<&\"'>", "P", 10, 4, 10},  // 15
    {"Odd<&\"'>", "D", 10, 4, 10},  // 16
};

// The method of kCases with the names of its rows changed where given, and a height column.
DataTable cases_method() {
    // Row 16 gets a name full of markup and quotes for the escaping checks. Every row gets the
    // height 1000 + row, so row 2 shows 1002 in the Kept section.
    DataTable t = method_table(kCases);
    std::vector<Value> names, heights;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        names.push_back(r == 16 ? Value(std::string("<script>x</script> & \"D\" 'y'"))
                                : t.cell(r, "Name"));
        heights.emplace_back(1000.0 + static_cast<double>(r));
    }
    t.set_column("Name", Column::texts(names));
    t.set_column("avr_high_sample", Column::inferred(heights));
    return t;
}

// The part of the page about the metabolite whose heading ends in `id` (as escaped).
std::string section_of(const std::string& html, const std::string& id) {
    // Matching the dot and the closing tag together keeps "Kept" from being found inside some
    // other text. The section starts at the last <section before the heading. A missing heading
    // returns a marker text, so later finds fail with that marker shown.
    const std::size_t heading = html.find(". " + id + "</h3>");
    if (heading == std::string::npos)
        return "(no section for " + id + ")";
    const std::size_t from = html.rfind("<section", heading);
    return html.substr(from, html.find("</section>", heading) - from);
}

// The search resumes one character after each hit, so overlapping matches are counted too.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(FilterReport, DecisionsOfEachMetabolite) {
    // Metabolites come in order of first occurrence. Row 13 joins Kept, and row 14, which has no
    // ID, forms no metabolite.
    const FilterOutcome outcome = filter_with_report(cases_method(), kLimits);
    std::vector<std::string> ids;
    for (const MetaboliteReport& m : outcome.metabolites)
        ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"Kept", "NoP", "LowP", "NoD", "DFails", "Odd<&\"'>"}));
    // reasons is 0 for a kept metabolite. parent is the position of the P row within the
    // metabolite's own rows: LowP has 0, although its P is row 5 of the table. kept lists the
    // metabolite's rows in table order.
    const struct {
        unsigned reasons;
        std::size_t parent;
        std::vector<bool> kept;
    } want[] = {
        {0, 0, {true, true, false, false}},
        {kNoParentRow, MetaboliteReport::npos, {false, false}},
        {kNoPassingP, 0, {false, false}},
        {kNoDRow, 0, {false, false, false}},
        {kNoPassingD, 0, {false, false, false}},
        {0, 0, {true, true}},
    };
    ASSERT_EQ(outcome.metabolites.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const MetaboliteReport& m = outcome.metabolites[i];
        EXPECT_EQ(m.reasons, want[i].reasons) << m.id;
        EXPECT_EQ(m.parent, want[i].parent) << m.id;
        std::vector<bool> kept;
        for (const RowReport& r : m.rows)
            kept.push_back(r.kept);
        EXPECT_EQ(kept, want[i].kept) << m.id;
    }
    using T = TestResult;
    // The DFails rows are the table's rows 10, 11 and 12. In row 12, the width 2.5 against the
    // parent's 2 is (2.5 - 2) / 2 = 25 % off.
    const MetaboliteReport& d_fails = outcome.metabolites[4];
    EXPECT_EQ(d_fails.rows[1].rt_test, T::Empty);
    EXPECT_EQ(d_fails.rows[1].width_test, T::Pass);
    EXPECT_EQ(d_fails.rows[2].width_test, T::Fail);
    EXPECT_EQ(d_fails.rows[2].height_test, T::Fail);
    EXPECT_EQ(d_fails.rows[2].accepted_width, 25.0);
    // NoP has no parent, so its rows never get an RT test.
    EXPECT_EQ(outcome.metabolites[1].rows[0].rt_test, T::NotRun);
    EXPECT_EQ(outcome.rows_without_id, 1u);
    EXPECT_TRUE(outcome.has_height);
    // The kept rows are 0 and 1 of Kept and 15 and 16 of Odd.
    EXPECT_EQ(outcome.final_result.rows(), 4u);
}

TEST(FilterReport, RowsPerLevelAndMetaboliteCounts) {
    // Each level row gives the kept and then the dropped rows. D has 2 kept (rows 1 and 16) and 6
    // dropped, row 14 included. Metabolites without a P row are counted apart: NoP is the 1, and
    // LowP, NoD and DFails make up the 3 dropped.
    const std::string html = report_html(filter_with_report(cases_method(), kLimits), kLimits);
    for (const char* row : {
             "<tr><td class=\"t\">P</td><td>2</td><td>3</td></tr>",
             "<tr><td class=\"t\">P__</td><td>0</td><td>1</td></tr>",
             "<tr><td class=\"t\">D</td><td>2</td><td>6</td></tr>",  // the row without ID too
             "<tr><td class=\"t\">F</td><td>0</td><td>3</td></tr>",
             "<tr><th class=\"t\">Kept</th><td>2</td></tr>",
             "<tr><th class=\"t\">Dropped</th><td>3</td></tr>",
             "<tr><th class=\"t\">Without &quot;P&quot; row</th><td>1</td></tr>",
             "<tr><th class=\"t\">Rows without a Metabolite ID (no metabolite, never kept)</th>"
             "<td>1</td></tr>",
         }) {
        EXPECT_NE(html.find(row), std::string::npos) << row;
    }
    EXPECT_EQ(html.find(">other<"), std::string::npos);  // only when some level is none of these
    // The limits print with one decimal, and RT and width carry a percent sign.
    EXPECT_NE(html.find("<th class=\"t\">Accepted RT</th><td>1.0 %</td>"), std::string::npos);
    EXPECT_NE(html.find("<th class=\"t\">Accepted Width</th><td>10.0 %</td>"), std::string::npos);
    EXPECT_NE(html.find("<th class=\"t\">Accepted Height</th><td>5.0</td>"), std::string::npos);
}

TEST(FilterReport, EachMetaboliteSaysWhy) {
    const std::string html = report_html(filter_with_report(cases_method(), kLimits), kLimits);
    // holds lists snippets the section must contain. kept_rows counts the rows whose class starts
    // with kept.
    const struct {
        const char* id;
        std::vector<std::string> holds;
        std::size_t kept_rows;
    } cases[] = {
        {"Kept",
         {"<section class=\"kept\">",
          "<span class=\"keptword\">Kept</span>. Parent: row 0 T0, RT 10",
          // the F row: RT off by 5 %; the last D row: RT off by 10 % and no Ratio
          "<td>2</td><td class=\"t\">T2</td><td class=\"t\">F</td><td>10.5</td><td>4</td>"
          "<td>1002</td><td>6</td><td>5</td><td>0</td><td class=\"t fail\">RT</td>"
          "<td class=\"t\"></td></tr>",
          "<td class=\"t fail\">RT, height (empty value)</td>",
          "<tr class=\"kept parent\"><td>0</td><td class=\"t\">T0</td><td class=\"t\">P "
          "(parent)</td>"},
         2},
        {"NoP",
         {"<section class=\"dropped\">",
          "<span class=\"dropword\">Dropped:</span> no &quot;P&quot; row.</p>",
          "<td class=\"t fail\">not tested</td>"},
         0},
        {"LowP",
         {"Dropped:</span> no &quot;P&quot; row passes (the parent fails: height). Parent: row 5",
          "<td class=\"t fail\">height</td>"},
         0},
        {"NoD", {"Dropped:</span> no &quot;D&quot; row. Parent: row 7"}, 0},
        {"DFails",
         {"Dropped:</span> no &quot;D&quot; row passes. Parent: row 10",
          "<td class=\"t fail\">RT (empty value)</td>", "<td class=\"t fail\">width, height</td>"},
         0},
        {"Odd&lt;&amp;&quot;&#39;&gt;",
         {"<section class=\"kept\">",
          "&lt;script&gt;x&lt;/script&gt; &amp; &quot;D&quot; &#39;y&#39;"},
         2},
    };
    // Each section must also contain exactly one plot.
    for (const auto& c : cases) {
        const std::string section = section_of(html, c.id);
        for (const std::string& part : c.holds)
            EXPECT_NE(section.find(part), std::string::npos) << c.id << ": " << part << "\n"
                                                             << section;
        EXPECT_EQ(count_of(section, "<tr class=\"kept"), c.kept_rows) << c.id;
        EXPECT_EQ(count_of(section, "<svg"), 1u) << c.id;
    }
    // The rows without a Metabolite ID belong to no section.
    EXPECT_EQ(html.find("T14"), std::string::npos);
}

// The page is self-contained and safe whatever the table holds.
TEST(FilterReport, NothingActiveOrFetched) {
    const std::string html = report_html(filter_with_report(cases_method(), kLimits), kLimits);
    // A lower-cased copy is used so that the banned markers are found in any letter case.
    std::string lower = html;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* banned : {"<script", "http:", "https:", "src=", "href=", "url(", "@import"})
        EXPECT_EQ(lower.find(banned), std::string::npos) << banned;
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n"));
    EXPECT_TRUE(html.ends_with("</html>\n"));
}

TEST(FilterReport, EqualInputsGiveEqualBytes) {
    const std::string first = report_html(filter_with_report(cases_method(), kLimits), kLimits);
    EXPECT_EQ(report_html(filter_with_report(cases_method(), kLimits), kLimits), first);
    // Changing only the height limit must change the bytes.
    const Limits other{1, 10, 0.5};
    EXPECT_NE(report_html(filter_with_report(cases_method(), other), other), first);
}

// The number in attribute `name` of the `nth` element that starts with `element` in `svg`.
double attribute(const std::string& svg, const std::string& element, const std::string& name,
                 std::size_t nth = 0) {
    // Steps to the nth match of element, then reads the first name attribute found at or after it
    // with stod. It returns -1 when either search fails.
    std::size_t at = svg.find(element);
    for (std::size_t i = 0; i < nth && at != std::string::npos; ++i)
        at = svg.find(element, at + 1);
    if (at == std::string::npos)
        return -1;
    const std::size_t value = svg.find(" " + name + "=\"", at);
    return value == std::string::npos ? -1 : std::stod(svg.substr(value + name.size() + 3));
}

// The plot marks the parent, the kept rows and the band of RTs the RT test accepts.
TEST(FilterReport, PlotOfAMetabolite) {
    // Parent at 10 with a 10 % band (9 to 11); rows at 10.5 (kept), 12 (dropped), none (dropped).
    const std::vector<Row> rows{{"M", "P", 10, 4, 10},
                                {"M", "D", 10.5, 4, 10},
                                {"M", "D", 12, 4, 10},
                                {"M", "F", E, 4, 10}};
    // Only the RT limit matters for the band: 10 % of the parent's RT of 10 on each side.
    const Limits limits{10, 10, 5};
    const std::string html = report_html(filter_with_report(method_table(rows), limits), limits);
    const std::size_t from = html.find("<svg");
    ASSERT_NE(from, std::string::npos);
    const std::string svg = html.substr(from, html.find("</svg>") - from);
    EXPECT_EQ(count_of(svg, "<rect"), 3u) << svg;             // frame, band, parent
    EXPECT_EQ(count_of(svg, "<circle"), 2u) << svg;           // no point without RT
    EXPECT_EQ(count_of(svg, "fill=\"#2a7d2a\""), 2u) << svg;  // the parent and the kept D
    EXPECT_EQ(count_of(svg, ">D</text>"), 2u) << svg;
    EXPECT_EQ(count_of(svg, ">F</text>"), 1u) << svg;

    // Higher RT is higher up (smaller y): the dropped row above the band, the kept one in it
    // above the parent's line.
    const double band_top = attribute(svg, "<rect", "y", 1);
    const double band_bottom = band_top + attribute(svg, "<rect", "height", 1);
    const double parent = attribute(svg, "<line", "y1");
    const double kept = attribute(svg, "<circle", "cy", 0);
    const double dropped = attribute(svg, "<circle", "cy", 1);
    EXPECT_LT(band_top, kept);
    EXPECT_LT(kept, parent);
    EXPECT_LT(parent, band_bottom);
    EXPECT_LT(dropped, band_top);
    EXPECT_GT(dropped, 0);
    // The parent's line halves the band.
    EXPECT_NEAR(parent - band_top, band_bottom - parent, 0.2);
}

// The five markup characters become entities, including an & that already starts an entity. Tab,
// newline and UTF-8 bytes stay as they are, and a control character such as BEL becomes &#xFFFD;.
TEST(FilterReport, HtmlEscaped) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain 1.5", "plain 1.5"},
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
        {"&amp;", "&amp;amp;"},
        {"tab\tline\n", "tab\tline\n"},
        {"bell\x07", "bell&#xFFFD;"},
        {"\xc3\xa4", "\xc3\xa4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html_escaped(c.in), c.out) << c.in;
}

// The file is named "Final Result report.html" inside the given directory. A directory that does
// not exist makes the write fail with a message that names the path.
TEST(FilterReport, WrittenBesideTheFinalResult) {
    TempDir dir;
    const FilterOutcome outcome = filter_with_report(cases_method(), kLimits);
    const std::string path = write_filter_report(outcome, kLimits, dir.str());
    EXPECT_EQ(std::filesystem::path(path), dir.path() / "Final Result report.html");
    EXPECT_EQ(test::read_file(path), report_html(outcome, kLimits));

    const std::string message =
        error_of([&] { write_filter_report(outcome, kLimits, dir.file("no/such")); });
    EXPECT_TRUE(message.starts_with("The filter report could not be written: ")) << message;
    EXPECT_NE(message.find(dir.file("no/such")), std::string::npos) << message;
}

}  // namespace
}  // namespace kelva::filtration
