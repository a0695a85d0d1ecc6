// kelva-cli: runs each processing step headless, with the same core and the same output bytes as
// the desktop program. Exit status 0 on success, 1 on a failure, 2 on a usage error; messages go
// to stderr.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/subcommands.hpp"

namespace kelva::cli {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// "kelva-cli" followed by the subcommand given, if any: the prefix of every message.
std::string prefix(const CLI::App& app) {
    const auto chosen = app.get_subcommands();
    return chosen.empty() ? "kelva-cli" : "kelva-cli " + chosen.front()->get_name();
}

int usage_error(const CLI::App& app, const CLI::ParseError& e,
                const std::vector<const char*>& args) {
    std::string why = e.what();
    if (app.get_subcommands().empty() && args.size() > 1 && args[1][0] != '-' &&
        app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == args[1]; })
            .empty())
        why = "unknown command '" + std::string(args[1]) + "'";
    std::cerr << prefix(app) << ": " << why << "\n\n" << app.help();
    return kUsage;
}

int run(int argc, char** argv) {
    CLI::App app{"The processing steps of KELVA without the desktop.", "kelva-cli"};
    app.require_subcommand(1);
    register_subcommands(app);
    // `kelva-cli help` is the same as `kelva-cli --help`.
    std::vector<const char*> args(argv, argv + argc);
    if (args.size() == 2 && std::string(args[1]) == "help")
        args[1] = "--help";
    try {
        app.parse(static_cast<int>(args.size()), args.data());
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return kOk;
    } catch (const CLI::ParseError& e) {
        return usage_error(app, e, args);
    } catch (const std::exception& e) {
        std::cerr << prefix(app) << ": " << e.what() << "\n";
        return kFailed;
    }
    return kOk;
}

}  // namespace
}  // namespace kelva::cli

int main(int argc, char** argv) {
    return kelva::cli::run(argc, argv);
}
