// Helpers of the library selection and text-record builder tests: a session over the fake Ui,
// record-file text, and cell texts of tables.
#pragma once

#include <string>
#include <vector>

#include "platform/processes.hpp"
#include "shell/session.hpp"
#include "shell/shared_state.hpp"
#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"
#include "table/data_table.hpp"
#include "table/number_text.hpp"

namespace kelva::test::libtext {

class NoProcesses : public platform::Processes {
  public:
    std::vector<platform::ProcessInfo> list() override { return {}; }
    bool terminate(long long) override { return false; }
    long long current_pid() override { return 1; }
    std::string own_image_name() override { return "KELVA"; }
    bool start_and_wait(const std::string&) override { return false; }
};

// A session whose working directory and output folder are fresh temporary folders.
template <class UiT = FakeUi>
struct Env {
    TempDir dir;   // records and other inputs
    TempDir work;  // working directory (files beside the program)
    TempDir out;   // output folder
    UiT ui;
    SharedState state;
    NoProcesses processes;
    TaskRunner tasks;
    Session s{ui, state, processes, tasks, work.str(), ""};

    Env() { state.set<&SharedValues::ProjectName_file>(out.str()); }
    ~Env() { tasks.wait_idle(); }
};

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

// The Alanine record of the examples.
inline std::string alanine_record(const std::string& accession = "EX000001") {
    return lines({"ACCESSION: " + accession, "CH$NAME: Alanine", "CH$NAME: L-Alanine",
                  "CH$FORMULA: C3H7NO2", "CH$EXACT_MASS: 89.04768", "PK$PEAK: m/z int. rel.int.",
                  "  44.0495 1000 999", "  90.0550 500 499", "//"});
}

}  // namespace kelva::test::libtext
