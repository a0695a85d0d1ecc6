// The six built-in library workbooks in data/ are library tables the later steps can use.
#include <gtest/gtest.h>

#include "library/selection.hpp"
#include "table/number_text.hpp"
#include "table/workbook.hpp"

namespace kelva::library {
namespace {

TEST(BuiltInLibraries, AreLibraryTables) {
    for (int choice : {1, 2, 11, 22, 111, 222}) {
        const std::string file = built_in_library(choice);
        SCOPED_TRACE(file);
        DataTable t = read_workbook(std::string(KELVA_DATA_DIR) + "/" + file);
        for (const char* c : {"ACCESSION", "CH$FORMULA", "PK$PEAK_m/z", "PK$PEAK_int_rel"})
            ASSERT_TRUE(t.has(c)) << c;
        const Column& acc = t.column("ACCESSION");
        const Column& formula = t.column("CH$FORMULA");
        const Column& rel = t.column("PK$PEAK_int_rel");
        for (std::size_t r = 0; r < t.rows(); ++r) {
            // Filled in the same rows, and free of the key separators of the method steps.
            ASSERT_EQ(acc.empty_at(r), formula.empty_at(r)) << r;
            const std::string a = value_text(acc.at(r)), f = value_text(formula.at(r));
            EXPECT_EQ(a.find_first_of("$+_*"), std::string::npos) << a;
            EXPECT_EQ(f.find_first_of("+_*"), std::string::npos) << f;
            if (auto v = rel.number_at(r)) {
                EXPECT_GE(*v, 0.0);
                EXPECT_LE(*v, 100.0);
            }
        }
        if (choice >= 111) {  // the ReSpect libraries: one row per peak, every row a peak
            EXPECT_GT(t.rows(), 1000u);
            for (std::size_t r = 0; r < t.rows(); ++r) {
                ASSERT_TRUE(t.column("PK$PEAK_m/z").number_at(r).has_value()) << r;
                ASSERT_FALSE(acc.empty_at(r)) << r;
            }
        }
    }
}

TEST(BuiltInLibraries, EmptyLibraryHasTheFourColumns) {
    DataTable t = empty_library();
    EXPECT_EQ(t.names(), (std::vector<std::string>{"ACCESSION", "CH$FORMULA", "PK$PEAK_m/z",
                                                   "PK$PEAK_int_rel"}));
    EXPECT_EQ(t.rows(), 0u);
}

}  // namespace
}  // namespace kelva::library
