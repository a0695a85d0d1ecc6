// How the readers take the text of a number: the CSV reader, a workbook number cell (<v> of a
// cell without a type) and a workbook text cell. The readers share one number parser but not
// every rule: a workbook number cell reads "nan" as an empty cell, refuses numbers beyond the
// range of a double and turns whole doubles into integers; CSV reads the usual not-available
// markers as empty; a workbook text cell is a number only for "inf" and "-inf".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/error_of.hpp"
#include "table/csv.hpp"
#include "table/workbook_internal.hpp"

namespace kelva {
namespace {

// The first cell of the one data row of a table: "int 7", "float 2.5", "empty", "text x" or "no
// row".
std::string describe(const DataTable& t) {
    if (t.rows() == 0)
        return "no row";
    const Value v = t.column(0).at(0);
    if (is_empty(v))
        return "empty";
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return "int " + std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "float %.17g", *d);
        return buf;
    }
    return "text " + std::get<std::string>(v);
}

std::string read_csv_field(const std::string& field) {
    return describe(parse_csv("a,b\n" + field + ",x\n", ',', "n.csv"));
}

std::string read_sheet_cell(const std::string& cell) {
    const std::string sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>b</t></is></c></row><row r=\"2\">" +
        cell + "<c r=\"B2\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData></worksheet>";
    try {
        return describe(workbook_detail::parse_sheet_xml(sheet, "", "n.xlsx"));
    } catch (const Error& e) {
        return std::string("error: ") + e.what();
    }
}

TEST(NumberReading, EachReaderKeepsItsRules) {
    struct Case {
        const char* text;
        const char* csv;
        const char* number_cell;
        const char* text_cell;
    };
    const Case cases[] = {
        {"7", "int 7", "int 7", "text 7"},
        {"007", "int 7", "int 7", "text 007"},
        {" 1", "int 1", "int 1", "text  1"},
        {"+7", "int 7", "int 7", "text +7"},
        {"-0", "int 0", "int 0", "text -0"},
        {"2.5", "float 2.5", "float 2.5", "text 2.5"},
        {".5", "float 0.5", "float 0.5", "text .5"},
        {"5.", "float 5", "int 5", "text 5."},
        {"1e5", "float 100000", "int 100000", "text 1e5"},
        {"1.0", "float 1", "int 1", "text 1.0"},
        {"-0.0", "float -0", "int 0", "text -0.0"},
        {"9223372036854775807", "int 9223372036854775807", "int 9223372036854775807",
         "text 9223372036854775807"},
        {"9223372036854775808", "float 9.2233720368547758e+18", "float 9.2233720368547758e+18",
         "text 9223372036854775808"},
        {"1e400", "float inf",
         "error: Cannot read the workbook \"n.xlsx\": cell A2 holds \"1e400\", "
         "which is not a number",
         "text 1e400"},
        {"1e-400", "float 0",
         "error: Cannot read the workbook \"n.xlsx\": cell A2 holds \"1e-400\", "
         "which is not a number",
         "text 1e-400"},
        {"inf", "float inf", "float inf", "float inf"},
        {"-inf", "float -inf", "float -inf", "float -inf"},
        {"+inf", "float inf", "float inf", "text +inf"},
        {"Infinity", "float inf", "float inf", "text Infinity"},
        {"INF", "float inf", "float inf", "text INF"},
        {"nan", "empty", "empty", "text nan"},
        {"NaN", "empty", "empty", "text NaN"},
        {"-nan", "empty", "empty", "text -nan"},
        {"NAN", "text NAN", "empty", "text NAN"},
        {"nan(1)", "text nan(1)", "empty", "text nan(1)"},
        {"NA", "empty",
         "error: Cannot read the workbook \"n.xlsx\": cell A2 holds \"NA\", which is "
         "not a number",
         "text NA"},
        {"0x10", "text 0x10",
         "error: Cannot read the workbook \"n.xlsx\": cell A2 holds \"0x10\", "
         "which is not a number",
         "text 0x10"},
        {"+-1", "text +-1",
         "error: Cannot read the workbook \"n.xlsx\": cell A2 holds \"+-1\", "
         "which is not a number",
         "text +-1"},
        {" ", "text  ", "empty", "text  "},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(read_csv_field(text), c.csv) << text;
        EXPECT_EQ(read_sheet_cell("<c r=\"A2\"><v>" + text + "</v></c>"), c.number_cell) << text;
        EXPECT_EQ(read_sheet_cell("<c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                                  text + "</t></is></c>"),
                  c.text_cell)
            << text;
    }
}

}  // namespace
}  // namespace kelva
