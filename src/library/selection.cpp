/*
 * Supplies the library tables that selection starts from: an empty four-column table, and the
 * built-in workbook file name for each radio value.
 */
#include "library/selection.hpp"

namespace kelva::library {

DataTable empty_library() {
    return DataTable::from_columns(
        {"ACCESSION", "CH$FORMULA", "PK$PEAK_m/z", "PK$PEAK_int_rel"},
        {Column::texts({}), Column::texts({}), Column::floats({}), Column::floats({})});
}

std::string built_in_library(int choice) {
    switch (choice) {
        case 1:
            return "HMDB_HR_P.xlsx";
        case 2:
            return "HMDB_HR_N.xlsx";
        case 11:
            return "HMDB_LR_P.xlsx";
        case 22:
            return "HMDB_LR_N.xlsx";
        case 111:
            return "ReSpect_P.xlsx";
        case 222:
            return "ReSpect_N.xlsx";
        // This also returns "" for 3, the import choice; run tests that value itself after this
        // call.
        default:
            return {};
    }
}

}  // namespace kelva::library
