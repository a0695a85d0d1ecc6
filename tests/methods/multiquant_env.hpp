// What the MultiQuant method tests share: the fixtures, tables from CSV text, a session over the
// fake Ui with a library in use, and cell texts of tables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/processes.hpp"
#include "shell/session.hpp"
#include "support/dialog_layout.hpp"
#include "support/fake_ui.hpp"
#include "support/session_env.hpp"
#include "support/temp_dir.hpp"
#include "table/csv.hpp"
#include "table/number_text.hpp"

namespace kelva::test::mq {

using test::Env;
using test::NoProcesses;

inline std::string fixture(const std::string& name) {
    return std::string(KELVA_FIXTURES) + "/methods/" + name;
}

inline DataTable csv(const std::string& text) {
    return parse_csv(text, ',', "test table");
}

// The given columns of a table as texts (numbers by the number-to-text rule), one row each.
inline std::vector<std::vector<std::string>> columns_of(const DataTable& t,
                                                        const std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> out;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        out.emplace_back();
        for (const std::string& n : names)
            out.back().push_back(value_text(t.column(n).at(r)));
    }
    return out;
}

}  // namespace kelva::test::mq
