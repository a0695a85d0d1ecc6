// The message of the kelva::Error that f throws, or "(no error)" when it throws none.
#pragma once

#include <functional>
#include <string>

#include "platform/error.hpp"

namespace kelva::test {

inline std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace kelva::test
