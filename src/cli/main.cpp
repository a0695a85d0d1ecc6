// kelva-cli: runs each processing step headless, with the same core and the same output bytes as
// the desktop program.
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace kelva::cli {
namespace {

struct Entry {
    const char* usage;
    CommandFn fn;
};

std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}

void print_usage(std::ostream& out) {
    out << "usage: kelva-cli COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& [name, e] : registry()) out << "  " << e.usage << "\n";
}

}  // namespace

Registration::Registration(const char* name, const char* usage, CommandFn fn) {
    registry()[name] = Entry{usage, fn};
}

}  // namespace kelva::cli

int main(int argc, char** argv) {
    using namespace kelva::cli;
    if (argc < 2) {
        print_usage(std::cerr);
        return kUsage;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_usage(std::cout);
        return kOk;
    }
    auto it = registry().find(name);
    if (it == registry().end()) {
        std::cerr << "kelva-cli: unknown command '" << name << "'\n";
        print_usage(std::cerr);
        return kUsage;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
        return it->second.fn(args);
    } catch (const std::exception& e) {
        std::cerr << "kelva-cli " << name << ": " << e.what() << "\n";
        return kFailed;
    }
}
