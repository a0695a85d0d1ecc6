// The subcommands of kelva-cli. Each lives in its own source file, whose register_<name> adds the
// subcommand to the parser with its options and the callback that runs it. The callback throws a
// CLI::ParseError for a usage fault the parser cannot see itself (exit status 2) and any other
// exception for a failure (exit status 1); main prints the message.
//
// A new subcommand: a source file <name>.cpp defining register_<name>, its declaration and its
// call below, and the file in CMakeLists.txt.
#pragma once

#include <CLI/CLI.hpp>

namespace kelva::cli {

void register_annotate(CLI::App& app);
void register_convert(CLI::App& app);
void register_empty_library(CLI::App& app);
void register_library_from_text(CLI::App& app);
void register_library_from_xml(CLI::App& app);
void register_multiquant_method(CLI::App& app);
void register_table_convert(CLI::App& app);
void register_masterview_method(CLI::App& app);
void register_filtration_method(CLI::App& app);
void register_peak_metrics(CLI::App& app);
void register_filter(CLI::App& app);

// Every subcommand, in the order `kelva-cli --help` lists them.
inline void register_subcommands(CLI::App& app) {
    register_table_convert(app);
    register_library_from_text(app);
    register_library_from_xml(app);
    register_empty_library(app);
    register_masterview_method(app);
    register_multiquant_method(app);
    register_filtration_method(app);
    register_peak_metrics(app);
    register_filter(app);
    register_annotate(app);
    register_convert(app);
}

}  // namespace kelva::cli
