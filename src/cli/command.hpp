// Subcommands of kelva-cli register themselves here, one source file each.
#pragma once

#include <string>
#include <vector>

namespace kelva::cli {

// Exit codes: 0 success, 1 failure (message on stderr), 2 usage error.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

using CommandFn = int (*)(const std::vector<std::string>& args);

struct Registration {
    Registration(const char* name, const char* usage, CommandFn fn);
};

}  // namespace kelva::cli
