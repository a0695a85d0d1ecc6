// The XML builder's dialog: the workbook of two records, the progress and the refusals of its own
// record checks (the rules both builders share are tested in builder_dialogs_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "library/actions.hpp"
#include "library/xml_records.hpp"
#include "support/library_env.hpp"
#include "support/xml_records.hpp"
#include "table/workbook.hpp"

namespace kelva::library::xml {
namespace {

using test::Env;
using test::open_with;
using test::xmlrec::peaks_with;
using test::xmlrec::Record;
using Effects = std::vector<std::string>;

// Opens the builder dialog through its workbench wrapper and returns its id.
WindowId open_builder(Env<>& e) {
    return open_with(e, &TH_RUN_database_converter_xml);
}

// Two records in the input folder, in the order given.
std::vector<std::string> two_records(Env<>& e) {
    Record a;
    a.peaks = peaks_with({"100", "50"});
    Record b;
    b.database_id = "HMDB0000002";
    b.peaks = peaks_with({"1", "100"});
    return {e.dir.write("Glucose#C6H12O6$1.xml", a.xml()),
            e.dir.write("Alanine#C3H7NO2$2.xml", b.xml())};
}

TEST(XmlDialog, TwoRecordsInTheWorkbook) {
    Env<> e;
    const WindowId w = open_builder(e);
    e.state.set<&SharedValues::dir_path>(two_records(e));
    e.ui.set_entry(w, "Name", "Urine_lib");
    e.ui.press(w, "   run   ");
    e.tasks.wait_idle();

    const std::string path = e.out.file("Urine_lib.xlsx");
    ASSERT_TRUE(std::filesystem::exists(path));
    const DataTable t = read_workbook(path);
    ASSERT_EQ(t.rows(), 4u);  // two peaks; metadata row, then one kept peak
    EXPECT_EQ(t.cell(0, "CH$NAME"), Value(std::string("Glucose")));
    EXPECT_EQ(t.cell(3, "CH$NAME"), Value(std::string("Alanine")));
    EXPECT_EQ(t.cell(3, "ACCESSION"), Value(std::string("HMDB0000002")));
    EXPECT_TRUE(t.column("F").empty_at(2));
    EXPECT_EQ(t.cell(3, "F"), Value(std::string("F_2")));
}

TEST(XmlDialog, ProgressStepsForThreeRecords) {
    Env<> e;
    const WindowId w = open_builder(e);
    auto paths = two_records(e);
    Record c;
    c.database_id = "HMDB0000003";
    c.peaks = peaks_with({"100"});
    paths.push_back(e.dir.write("Serine#C3H7NO3$3.xml", c.xml()));
    e.state.set<&SharedValues::dir_path>(paths);
    e.ui.set_entry(w, "Name", "three");
    e.ui.clear_effects();
    e.ui.press(w, "   run   ");
    e.tasks.wait_idle();
    EXPECT_EQ(e.ui.progress_values(), (std::vector<int>{0, 33, 67, 100, 70, 95, 100}));
    EXPECT_TRUE(std::filesystem::exists(e.out.file("three.xlsx")));
}

TEST(XmlDialog, RefusedRunsWriteNothingAndKeepTheDialogOpen) {
    Record good;
    good.peaks = peaks_with({"100"});
    Record no_id = good;
    no_id.database_id = "";
    Record bad_root = good;
    bad_root.root = "spectrum";
    struct Case {
        std::string what;
        bool picked;                                             // false: dir_path never set
        std::vector<std::pair<std::string, std::string>> files;  // name, text; picked in order
        std::vector<std::string> message_parts;
    };
    const Case cases[] = {
        {"never picked", false, {}, {"No record file is picked"}},
        {"cancelled picker", true, {}, {"No record file is picked"}},
        {"file name without # and $",
         true,
         {{"Glucose#C1$1.xml", good.xml()}, {"glucose.xml", good.xml()}},
         {"Name#Formula$anything.xml", "glucose.xml"}},
        {"no database-id",
         true,
         {{"NoId#C1$1.xml", no_id.xml()}},
         {"NoId#C1$1.xml", "\"database-id\""}},
        {"root not ms-ms",
         true,
         {{"Root#C1$1.xml", bad_root.xml()}},
         {"Root#C1$1.xml", "\"ms-ms\""}},
        {"not XML", true, {{"Bad#C1$1.xml", "<ms-ms>"}}, {"Bad#C1$1.xml", "not well-formed XML"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Env<> e;
        const WindowId w = open_builder(e);
        std::vector<std::string> picked;
        for (const auto& [name, text] : c.files)
            picked.push_back(e.dir.write(name, text));
        if (c.picked)
            e.state.set<&SharedValues::dir_path>(picked);
        e.ui.set_entry(w, "Name", "lib");
        e.ui.clear_effects();
        e.ui.press(w, "   run   ");
        e.tasks.wait_idle();
        const Effects errors = e.ui.effects_starting("error ");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("error Error 6|The library workbook was not created.\n", 0), 0u);
        for (const auto& part : c.message_parts)
            EXPECT_NE(errors[0].find(part), std::string::npos) << errors[0];
        EXPECT_EQ(e.ui.effects().back(), errors[0]);  // nothing after the box
        EXPECT_TRUE(e.ui.effects_starting("history").empty());
        EXPECT_TRUE(e.ui.is_open(w));
        EXPECT_TRUE(std::filesystem::is_empty(e.out.path()));
    }
}

}  // namespace
}  // namespace kelva::library::xml
