// The options the library-building subcommands share:
//   --out-dir DIR --name NAME [--list FILE]... RECORD... [-- RECORD...]
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kelva::cli {

struct LibraryOptions {
    std::string out_dir;
    std::string name;
    std::vector<std::string> records;  // as given on the command line
    std::vector<std::string> lists;    // the --list files
    std::string after_mark;            // never filled (see add_library_options)
    CLI::Option* record_option = nullptr;
    CLI::Option* list_option = nullptr;
};

// Adds --out-dir and --name (both required and not empty), --list and the RECORD positionals.
void add_output_options(CLI::App& sub, LibraryOptions& into);
void add_library_options(CLI::App& sub, LibraryOptions& into);

// The record paths in the order given, the lines of each --list file in its place. Throws a
// usage error when there is none, a failure when a list cannot be read.
std::vector<std::string> record_paths(const CLI::App& sub, const LibraryOptions& options);

}  // namespace kelva::cli
