// Helpers of the method step tests: a session over the fake Ui with fresh input, working and
// output folders, and the fixture files of tests/fixtures/methods.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/processes.hpp"
#include "shell/session.hpp"
#include "shell/shared_state.hpp"
#include "support/dialog_layout.hpp"
#include "support/fake_ui.hpp"
#include "support/session_env.hpp"
#include "support/temp_dir.hpp"

namespace kelva::test::methods {

using test::Env;
using test::NoDialogUi;
using test::NoProcesses;

using Effects = std::vector<std::string>;

inline std::string fixture(const std::string& name) {
    return std::string(KELVA_FIXTURES) + "/methods/" + name;
}

// A Ui whose dialogs cannot be built.

// Lines joined with CR LF after each, as the CSV writer ends them.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

}  // namespace kelva::test::methods
