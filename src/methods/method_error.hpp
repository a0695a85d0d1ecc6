// The failure of a method step that the user sees (see shell/step_error.hpp).
#pragma once

#include "shell/step_error.hpp"

namespace kelva::methods {

using MethodError = StepError;

}  // namespace kelva::methods
