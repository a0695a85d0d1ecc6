/*
 * Builds the filter report page from a FilterOutcome and its Limits, then writes it. report_html
 * assembles one HTML string in a fixed order: the inline style, the limits table (add_limits), the
 * per-level and per-metabolite counts (add_counts), and one section per metabolite
 * (add_metabolite), each holding its rows table and an inline SVG plot from plot(). Numbers are
 * formatted with std::to_chars, so the page does not depend on the locale. Text taken from the
 * outcome goes through html_escaped before it reaches the page. write_filter_report_file writes
 * the finished string and turns a failed write into FilterError.
 */
#include "filtration/filter_report.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/path_text.hpp"
#include "table/number_text.hpp"

namespace kelva::filtration {

namespace {

// Stands in for the parent's RT when the metabolite has no parent; NaN then fails every isfinite
// check in plot and rt_band.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Start values for the min/max scan over RTs; they stay infinite when no row has a finite RT,
// which plot detects with !(lo <= hi).
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- numbers as shown ----

// Six significant digits, locale-free; "" for an empty value.
std::string shown(double v) {
    // An undefined value shows as an empty cell, matching the "empty value" of failed_tests.
    if (std::isnan(v))
        return "";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char buf[64];
    // General format with six significant digits: 12.3456789 gives "12.3457" and 1234567 gives
    // "1.23457e+06"; 64 bytes hold any double in this form.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

// Four significant digits, for the scale of a plot.
std::string scale_text(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
    return std::string(buf, r.ptr);
}

// A cell as shown: numbers as above, text as it is.
std::string shown(const Value& v) {
    if (const auto d = as_double(v))
        return shown(*d);
    return value_text(v);
}

// A coordinate of a picture, one decimal.
std::string coord(double v) {
    char buf[64];
    // Fixed format with one decimal, so 48 gives "48.0"; used for every SVG coordinate and size.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

// ---- what each row and metabolite failed ----

const char* test_name(int which) {
    // `which` must be 0, 1 or 2, in the same order as the results array of failed_tests.
    static const char* const names[] = {"RT", "width", "height"};
    return names[which];
}

// "RT, height (empty value)"; "not tested" when the metabolite has no parent; "" when all pass.
std::string failed_tests(const RowReport& row) {
    const TestResult results[] = {row.rt_test, row.width_test, row.height_test};
    // Only the RT test is checked for NotRun; such a row reports "not tested" whatever the other
    // two results hold.
    if (results[0] == TestResult::NotRun)
        return "not tested";
    std::string out;
    // For example, RT Fail, width Pass and height Empty give "RT, height (empty value)".
    for (int i = 0; i < 3; ++i) {
        if (results[i] == TestResult::Pass)
            continue;
        if (!out.empty())
            out += ", ";
        out += test_name(i);
        if (results[i] == TestResult::Empty)
            out += " (empty value)";
    }
    return out;
}

// reasons is a bit set, so several reasons can apply; they are joined with "; " in the fixed order
// of the checks below.
std::string why_dropped(const MetaboliteReport& m) {
    std::vector<std::string> parts;
    if (m.reasons & kNoParentRow)
        parts.emplace_back("no \"P\" row");
    // Indexes rows with m.parent, so it relies on the parent index being valid whenever
    // kNoPassingP is set.
    if (m.reasons & kNoPassingP)
        parts.push_back("no \"P\" row passes (the parent fails: " + failed_tests(m.rows[m.parent]) +
                        ")");
    if (m.reasons & kNoDRow)
        parts.emplace_back("no \"D\" row");
    if (m.reasons & kNoPassingD)
        parts.emplace_back("no \"D\" row passes");
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

// ---- the plot of a metabolite: each row's RT, the parent's, and the band the RT test accepts ----

struct Band {
    bool shown = false;
    double low = 0, high = 0;
};

// The band is the parent's RT plus or minus limit percent of it: parent 10.0 with limit 5 gives
// half 0.5, so 9.5 to 10.5. It is hidden for a missing, non-finite or non-positive parent RT, or
// for a limit of zero or less.
Band rt_band(double parent_rt, double limit) {
    const double half = parent_rt * limit / 100;
    if (!(std::isfinite(parent_rt) && parent_rt > 0 && limit > 0 && std::isfinite(half)))
        return {};
    return {true, parent_rt - half, parent_rt + half};
}

std::string plot(const MetaboliteReport& m, const Limits& limits) {
    constexpr double kHeight = 130, kLeft = 48, kRight = 10, kTop = 8, kBottom = 22;
    const std::size_t n = m.rows.size();
    // Up to 24 rows get 22 px each; beyond that 528 px are shared, with at least 4 px per row: 48
    // rows give 11 px, and 200 rows give 2.64, raised to 4.
    const double step = n <= 24 ? 22 : std::max(4.0, 528.0 / static_cast<double>(n));
    // The picture is at least 160 px wide: 3 rows need 48 + 10 + 66 = 124, so 160 is used.
    const double width = std::max(160.0, kLeft + kRight + step * static_cast<double>(n));
    const double plot_bottom = kHeight - kBottom;

    const double parent_rt = m.parent == MetaboliteReport::npos ? kNaN : m.rows[m.parent].rt;
    double lo = kInf, hi = -kInf;
    for (const RowReport& row : m.rows) {
        if (std::isfinite(row.rt)) {
            lo = std::min(lo, row.rt);
            hi = std::max(hi, row.rt);
        }
    }

    std::string s = "<svg class=\"plot\" width=\"" + coord(width) + "\" height=\"" +
                    coord(kHeight) + "\" viewBox=\"0 0 " + coord(width) + " " + coord(kHeight) +
                    "\" role=\"img\"><title>RT of each row; line: the parent's RT; band: the "
                    "accepted RT around it</title>";
    s += "<rect x=\"" + coord(kLeft) + "\" y=\"" + coord(kTop) + "\" width=\"" +
         coord(width - kLeft - kRight) + "\" height=\"" + coord(plot_bottom - kTop) +
         "\" fill=\"#fafafa\" stroke=\"#999\"/>";
    if (!(lo <= hi)) {
        s += "<text x=\"" + coord((kLeft + width - kRight) / 2) + "\" y=\"" +
             coord((kTop + plot_bottom) / 2) + "\" text-anchor=\"middle\">no RT</text></svg>";
        return s;
    }
    const Band band = rt_band(parent_rt, limits.rt);
    // Recentres the scale so the parent's RT sits in the middle: parent 10 with rows from 8 to 11
    // gives reach 2, so the scale runs from 8 to 12.
    if (std::isfinite(parent_rt)) {
        // Centred on the parent's RT, far enough to hold every row.
        const double reach = std::max(parent_rt - lo, hi - parent_rt);
        lo = parent_rt - reach;
        hi = parent_rt + reach;
    }
    // Equal RTs, or a single row, would make hi - lo zero and divide by zero in y_of. The range is
    // padded by 1% of the value, at least 0.01, so 10 becomes 9.9 to 10.1.
    if (hi - lo == 0) {
        const double pad = std::max(std::fabs(lo) * 0.01, 0.01);
        lo -= pad;
        hi += pad;
    }
    // The band widens the scale only when that leaves the rows apart; else it is cut off.
    if (band.shown && band.high - band.low <= 4 * (hi - lo)) {
        lo = std::min(lo, band.low);
        hi = std::max(hi, band.high);
    }
    // An 8% margin on each side keeps the extreme points off the frame edges.
    const double margin = (hi - lo) * 0.08;
    lo -= margin;
    hi += margin;
    // SVG y grows downward, so higher RTs map to smaller y; the clamp keeps values outside the
    // scale, such as a cut-off band, inside the frame.
    const auto y_of = [&](double v) {
        const double y = plot_bottom - (v - lo) / (hi - lo) * (plot_bottom - kTop);
        return std::clamp(y, kTop, plot_bottom);
    };
    // Each row gets a slot of width `step`, and its marker sits at the slot's centre.
    const auto x_of = [&](std::size_t i) { return kLeft + step * (static_cast<double>(i) + 0.5); };

    if (band.shown) {
        const double top = y_of(band.high);
        // The band is at least 1 px high, so a very narrow accepted range stays visible.
        const double h = std::max(1.0, y_of(band.low) - top);
        s += "<rect x=\"" + coord(kLeft) + "\" y=\"" + coord(top) + "\" width=\"" +
             coord(width - kLeft - kRight) + "\" height=\"" + coord(h) + "\" fill=\"#bfe3bf\"/>";
    }
    if (std::isfinite(parent_rt) && parent_rt >= lo && parent_rt <= hi) {
        s += "<line x1=\"" + coord(kLeft) + "\" x2=\"" + coord(width - kRight) + "\" y1=\"" +
             coord(y_of(parent_rt)) + "\" y2=\"" + coord(y_of(parent_rt)) +
             "\" stroke=\"#2a6f2a\" stroke-dasharray=\"4 3\"/>";
    }
    // Scale: the lowest and highest RT shown.
    s += "<text class=\"scale\" x=\"" + coord(kLeft - 3) + "\" y=\"" + coord(kTop + 8) +
         "\" text-anchor=\"end\">" + html_escaped(scale_text(hi)) + "</text>";
    s += "<text class=\"scale\" x=\"" + coord(kLeft - 3) + "\" y=\"" + coord(plot_bottom) +
         "\" text-anchor=\"end\">" + html_escaped(scale_text(lo)) + "</text>";
    if (std::isfinite(parent_rt)) {
        s += "<text class=\"scale\" x=\"" + coord(kLeft - 3) + "\" y=\"" +
             coord(y_of(parent_rt) + 3) + "\" text-anchor=\"end\">" +
             html_escaped(scale_text(parent_rt)) + "</text>";
    }
    s += "<text class=\"scale\" transform=\"rotate(-90)\" x=\"" + coord(-(kTop + plot_bottom) / 2) +
         "\" y=\"9\" text-anchor=\"middle\">RT</text>";

    for (std::size_t i = 0; i < n; ++i) {
        const RowReport& row = m.rows[i];
        const std::string x = coord(x_of(i));
        // Level labels appear only when slots are at least 12 px wide; by the step rule above that
        // is up to 44 rows (528 / 12).
        if (step >= 12) {
            s += "<text class=\"level\" x=\"" + x + "\" y=\"" + coord(kHeight - 8) +
                 "\" text-anchor=\"middle\">" + html_escaped(row.level) + "</text>";
        }
        // A row without a finite RT keeps its slot and label but gets no marker.
        if (!std::isfinite(row.rt))
            continue;
        const std::string y = coord(y_of(row.rt));
        const char* fill = row.kept ? "#2a7d2a" : "#ffffff";
        const char* stroke = row.kept ? "#2a7d2a" : "#c0392b";
        // The parent is drawn as a square and other rows as circles. Kept rows are filled green;
        // dropped rows are white with a red outline.
        if (i == m.parent) {
            s += "<rect x=\"" + coord(x_of(i) - 4) + "\" y=\"" + coord(y_of(row.rt) - 4) +
                 "\" width=\"8\" height=\"8\" fill=\"" + fill + "\" stroke=\"" + stroke +
                 "\" stroke-width=\"2\"/>";
        } else {
            s += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"3.5\" fill=\"" + fill +
                 "\" stroke=\"" + stroke + "\" stroke-width=\"2\"/>";
        }
    }
    s += "</svg>";
    return s;
}

// ---- the page ----

constexpr const char* kStyle =
    "body{font-family:\"DejaVu Sans\",Arial,sans-serif;font-size:13px;color:#222;"
    "margin:16px 20px;max-width:1200px}"
    "h1{font-size:20px;margin:0 0 8px}h2{font-size:16px;margin:18px 0 6px}"
    "h3{font-size:14px;margin:0 0 4px}"
    "table{border-collapse:collapse;margin:4px 0}"
    "th,td{border:1px solid #c8c8c8;padding:2px 6px;text-align:right;vertical-align:top}"
    "th{background:#eee}td.t,th.t{text-align:left}"
    "tr.kept td{background:#e3f3e3}tr.parent td{font-weight:bold}"
    "td.fail{color:#b0281a}"
    "section{border:1px solid #bbb;border-left:6px solid #c0392b;padding:6px 10px;margin:10px 0}"
    "section.kept{border-left-color:#2a7d2a}"
    ".why{margin:0 0 6px}.dropword{color:#b0281a;font-weight:bold}"
    ".keptword{color:#2a7d2a;font-weight:bold}"
    ".rows{display:flex;gap:14px;align-items:flex-start;flex-wrap:wrap}"
    "svg text{font-family:\"DejaVu Sans\",Arial,sans-serif}"
    "svg text.scale{font-size:9px;fill:#555}svg text.level{font-size:9px;fill:#333}"
    ".note{color:#555}";

void add_cell(std::string& s, const std::string& text, const char* cls = nullptr) {
    // The optional class ties the cell to kStyle: "t" left-aligns text and "fail" colours it red.
    s += cls ? std::string("<td class=\"") + cls + "\">" : std::string("<td>");
    s += html_escaped(text);
    s += "</td>";
}

void add_limits(std::string& s, const Limits& limits) {
    s += "<h2>Limits</h2><table>";
    const struct {
        const char* name;
        std::string value;
        const char* meaning;
    } rows[] = {
        {"Accepted RT", number_text(limits.rt) + " %",
         "a row passes when its RT differs from its parent's by less than this percentage of the "
         "parent's RT"},
        {"Accepted Width", number_text(limits.width) + " %",
         "a row passes when its peak width differs from its parent's by less than this percentage "
         "of the parent's width"},
        {"Accepted Height", number_text(limits.height),
         "a row passes when its \"Ratio\" (sample to blank height) is at least this"},
    };
    for (const auto& r : rows) {
        s += "<tr><th class=\"t\">";
        s += r.name;
        s += "</th>";
        add_cell(s, r.value);
        add_cell(s, r.meaning, "t");
        s += "</tr>";
    }
    s += "</table>";
}

void add_counts(std::string& s, const FilterOutcome& outcome) {
    s += "<h2>Rows per transition level</h2><table><tr><th class=\"t\">Level</th><th>Kept</th>"
         "<th>Dropped</th></tr>";
    for (const LevelCount& c : outcome.levels) {
        s += "<tr>";
        add_cell(s, c.level, "t");
        add_cell(s, std::to_string(c.kept));
        add_cell(s, std::to_string(c.dropped));
        s += "</tr>";
    }
    s += "</table>";

    // A metabolite without a "P" row is counted apart, not among the dropped, although it is also
    // not kept.
    std::size_t kept = 0, dropped = 0, without_parent = 0;
    for (const MetaboliteReport& m : outcome.metabolites) {
        if (m.kept())
            ++kept;
        else if (m.reasons & kNoParentRow)
            ++without_parent;
        else
            ++dropped;
    }
    s += "<h2>Metabolites</h2><table>";
    const struct {
        const char* what;
        std::size_t count;
    } rows[] = {
        {"Kept", kept},
        {"Dropped", dropped},
        {"Without \"P\" row", without_parent},
        {"Rows without a Metabolite ID (no metabolite, never kept)", outcome.rows_without_id}};
    for (const auto& r : rows) {
        s += "<tr><th class=\"t\">" + html_escaped(r.what) + "</th>";
        add_cell(s, std::to_string(r.count));
        s += "</tr>";
    }
    s += "</table>";
}

void add_metabolite(std::string& s, const FilterOutcome& outcome, const Limits& limits,
                    std::size_t number) {
    const MetaboliteReport& m = outcome.metabolites[number];
    // The section's class picks its left border colour in kStyle: green for kept, red by default.
    s += m.kept() ? "<section class=\"kept\">" : "<section class=\"dropped\">";
    s += "<h3>" + std::to_string(number + 1) + ". " + html_escaped(m.id) + "</h3><p class=\"why\">";
    if (m.kept())
        s += "<span class=\"keptword\">Kept</span>";
    else
        s += "<span class=\"dropword\">Dropped:</span> " + html_escaped(why_dropped(m));
    // Parent details are shown only when the metabolite has a parent row.
    if (m.parent != MetaboliteReport::npos) {
        const RowReport& p = m.rows[m.parent];
        s += ". Parent: row " + std::to_string(p.position) + " " + html_escaped(p.name) + ", RT " +
             html_escaped(shown(p.rt)) + ", width " + html_escaped(shown(p.width));
    }
    s += ".</p><div class=\"rows\"><table><tr><th>Row</th><th class=\"t\">Name</th>"
         "<th class=\"t\">Level</th><th>RT</th><th>Width</th>";
    // The Height header and the Height cells below share the has_height condition, so the columns
    // stay aligned.
    if (outcome.has_height)
        s += "<th>Height</th>";
    s += "<th>Ratio</th><th>accepted RT</th><th>accepted Width</th>"
         "<th class=\"t\">Failed tests</th><th class=\"t\">Kept</th></tr>";
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
        const RowReport& row = m.rows[i];
        std::string cls;
        if (row.kept)
            cls = "kept";
        // A row can carry both classes at once, "kept parent", so it is both shaded and bold.
        if (i == m.parent)
            cls += cls.empty() ? "parent" : " parent";
        s += cls.empty() ? "<tr>" : "<tr class=\"" + cls + "\">";
        add_cell(s, std::to_string(row.position));
        add_cell(s, row.name, "t");
        add_cell(s, i == m.parent ? row.level + " (parent)" : row.level, "t");
        add_cell(s, shown(row.rt));
        add_cell(s, shown(row.width));
        if (outcome.has_height)
            add_cell(s, shown(row.height));
        add_cell(s, shown(row.ratio));
        add_cell(s, shown(row.accepted_rt));
        add_cell(s, shown(row.accepted_width));
        const std::string failed = failed_tests(row);
        // "t fail" colours a non-empty failure list red, while an empty one stays plain
        // left-aligned text.
        add_cell(s, failed, failed.empty() ? "t" : "t fail");
        add_cell(s, row.kept ? "kept" : "", "t");
        s += "</tr>";
    }
    s += "</table>" + plot(m, limits) + "</div></section>\n";
}

}  // namespace

// Works byte by byte; bytes from 0x80 upward pass unchanged, so UTF-8 text keeps its multi-byte
// characters.
std::string html_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // For example, byte 0x01 or 0x7F becomes "&#xFFFD;", while tab, line feed and
                // carriage return are kept as they are.
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
                    c == 0x7f)
                    out += "&#xFFFD;";
                else
                    out += c;
        }
    }
    return out;
}

std::string report_html(const FilterOutcome& outcome, const Limits& limits) {
    std::string s =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>KELVA filter report</title>\n<style>";
    s += kStyle;
    s += "</style>\n</head>\n<body>\n<h1>Filter report</h1>\n<p class=\"note\">Why each "
         "metabolite of the Filtration method is or is not in the Final Result. A metabolite is "
         "kept when its \"P\" row and at least one \"D\" row pass all three tests; its passing "
         "rows make up its block of the Final Result. The parent is the metabolite's last \"P\" "
         "row. RT, Width and Height are the columns avr_RT_sample, avr_width_sample and "
         "avr_high_sample; accepted RT and accepted Width are the deviations from the parent in "
         "percent; an empty or undefined value fails its test.</p>\n";
    add_limits(s, limits);
    s += "\n";
    add_counts(s, outcome);
    s += "\n<h2>Per metabolite</h2>\n<p class=\"note\">Kept rows are shaded green, the parent's "
         "row is bold. Plot: each row's RT (square: the parent; filled: kept), the dashed line "
         "the parent's RT, the green band the RTs that pass the RT test.</p>\n";
    // Metabolites appear in the outcome's order; add_metabolite numbers them from 1.
    for (std::size_t i = 0; i < outcome.metabolites.size(); ++i)
        add_metabolite(s, outcome, limits, i);
    s += "</body>\n</html>\n";
    return s;
}

void write_filter_report_file(const FilterOutcome& outcome, const Limits& limits,
                              const std::string& path) {
    // The whole page is built before writing; only errors from the write itself are rewrapped as
    // FilterError, and anything thrown while building passes through unchanged.
    const std::string html = report_html(outcome, limits);
    try {
        write_text_file(path, html);
    } catch (const std::exception& e) {
        throw FilterError("The filter report could not be written: " + std::string(e.what()));
    }
}

std::string write_filter_report(const FilterOutcome& outcome, const Limits& limits,
                                const std::string& dir) {
    const std::string path = path_text(to_path(dir) / kFilterReportName);
    write_filter_report_file(outcome, limits, path);
    return path;
}

}  // namespace kelva::filtration
