// Whether the program's standard error goes to a terminal (console) rather than a file or pipe.
#pragma once

namespace kelva::platform {

bool stderr_is_terminal();

}  // namespace kelva::platform
