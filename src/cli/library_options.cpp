/*
 * Registers the CLI11 options the library subcommands share and, after parsing, rebuilds the
 * record order. add_library_options stores the RECORD and --list option pointers in the
 * LibraryOptions. record_paths then matches those pointers against the parser's parse order to
 * interleave records with list contents. So record_paths must be given the same options object
 * that registration filled, and only after parsing.
 */
#include "cli/library_options.hpp"

#include <fstream>
#include <stdexcept>

#include "cli/step_inputs.hpp"

namespace kelva::cli {
namespace {

// Lines get the same treatment as in parse_library_args: a trailing '\r' is stripped and blank
// lines are skipped. An unreadable list throws, and main reports that as a failure.
void append_list(const std::string& list, std::vector<std::string>& into) {
    std::ifstream in(list);
    if (!in)
        throw std::runtime_error("cannot read the list " + list);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            into.push_back(line);
    }
}

}  // namespace

void add_output_options(CLI::App& sub, LibraryOptions& into) {
    sub.add_option("--out-dir", into.out_dir, "folder the workbook is written to")
        ->type_name("DIR")
        ->required()
        ->check(not_empty());
    sub.add_option("--name", into.name, "workbook name, without .xlsx")
        ->type_name("NAME")
        ->required()
        ->check(not_empty());
}

void add_library_options(CLI::App& sub, LibraryOptions& into) {
    add_output_options(sub, into);
    into.list_option =
        sub.add_option("--list", into.lists, "read further record paths from FILE, one per line")
            ->type_name("FILE")
            ->allow_extra_args(false);
    // The pointers are kept so that record_paths can tell these two options apart in parse_order.
    into.record_option = sub.add_option("RECORD", into.records, "record files")->allow_extra_args();
    // The parser honours a "--" after some records only while a positional still awaits a value;
    // this hidden one does, so that "RECORD... -- RECORD..." works (RECORD takes them all).
    sub.add_option("AFTER_MARK", into.after_mark)->group("");
}

std::vector<std::string> record_paths(const CLI::App& sub, const LibraryOptions& options) {
    std::vector<std::string> paths;
    std::size_t record = 0, list = 0;
    // Each parse_order entry advances the counter of its option, taking its next value, so paths
    // follow command-line order; e.g. a b --list L c gives a, b, then L's lines, then c.
    for (const CLI::Option* option : sub.parse_order()) {
        if (option == options.record_option && record < options.records.size())
            paths.push_back(options.records[record++]);
        else if (option == options.list_option && list < options.lists.size())
            append_list(options.lists[list++], paths);
    }
    // A ValidationError is a CLI11 ParseError, so main reports it with the usage exit status and
    // the help text.
    if (paths.empty())
        throw CLI::ValidationError("no record files given");
    return paths;
}

}  // namespace kelva::cli
