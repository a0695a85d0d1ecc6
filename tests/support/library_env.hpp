// Helpers of the library selection and library builder tests: a session over the fake Ui,
// opening and checking dialogs, record-file text, cell texts of tables, error messages.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/library_file.hpp"
#include "platform/processes.hpp"
#include "shell/session.hpp"
#include "shell/shared_state.hpp"
#include "shell/ui.hpp"
#include "support/dialog_layout.hpp"
#include "support/fake_ui.hpp"
#include "support/session_env.hpp"
#include "support/temp_dir.hpp"
#include "table/data_table.hpp"
#include "table/number_text.hpp"

namespace kelva::test {

// Runs a workbench action that opens a dialog in the background; returns the dialog's id.
template <class UiT>
WindowId open_with(Env<UiT>& e, void (*action)(Session&)) {
    action(e.s);
    e.tasks.wait_idle();
    return e.ui.last_dialog();
}

// Lines joined with "\n" (and one after the last).
inline std::string lines(const std::vector<std::string>& ls, const std::string& end = "\n") {
    std::string s;
    for (const auto& l : ls)
        s += l + end;
    return s;
}

// The cells of a table row as texts (numbers by the number-to-text rule, empty as "").
inline std::vector<std::string> row_texts(const DataTable& t, std::size_t r) {
    std::vector<std::string> out;
    for (std::size_t c = 0; c < t.cols(); ++c)
        out.push_back(value_text(t.column(c).at(r)));
    return out;
}

// A whole table as texts, header first.
inline std::vector<std::vector<std::string>> table_texts(const DataTable& t) {
    std::vector<std::vector<std::string>> out{t.names()};
    for (std::size_t r = 0; r < t.rows(); ++r)
        out.push_back(row_texts(t, r));
    return out;
}

// A table as texts with every number written as a double, so that a table and its workbook read
// back compare equal (whole-number columns come back from a workbook as integers).
inline std::vector<std::vector<std::string>> value_texts(const DataTable& t) {
    std::vector<std::vector<std::string>> out{t.names()};
    for (std::size_t r = 0; r < t.rows(); ++r) {
        out.emplace_back();
        for (std::size_t c = 0; c < t.cols(); ++c) {
            Value v = t.column(c).at(r);
            auto d = as_double(v);
            out.back().push_back(d ? number_text(*d) : value_text(v));
        }
    }
    return out;
}

// A complete ReSpect record: alanine under two names, formula, exact mass and two peaks
// (44.0495 1000 999 and 90.0550 500 499).
inline std::string alanine_record(const std::string& accession = "EX000001") {
    return lines({"ACCESSION: " + accession, "CH$NAME: Alanine", "CH$NAME: L-Alanine",
                  "CH$FORMULA: C3H7NO2", "CH$EXACT_MASS: 89.04768", "PK$PEAK: m/z int. rel.int.",
                  "  44.0495 1000 999", "  90.0550 500 499", "//"});
}

// The message of the library::BuildError that f throws, or "(no error)" when it throws none.
inline std::string build_error(const std::function<void()>& f) {
    try {
        f();
    } catch (const library::BuildError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace kelva::test
