// kelva-cli empty-library: a library workbook with the four library columns and no record, for a
// built-in library that the available records leave empty.
#include <iostream>
#include <memory>
#include <string>

#include "cli/library_options.hpp"
#include "cli/subcommands.hpp"
#include "library/selection.hpp"
#include "table/workbook.hpp"

namespace kelva::cli {

void register_empty_library(CLI::App& app) {
    auto options = std::make_shared<LibraryOptions>();
    CLI::App* sub = app.add_subcommand(
        "empty-library", "library workbook with the four library columns and no record");
    add_output_options(*sub, *options);
    sub->callback([options] {
        const std::string path = options->out_dir + "/" + options->name + ".xlsx";
        write_workbook(library::empty_library(), path);
        std::cout << path << ": 0 rows\n";
    });
}

}  // namespace kelva::cli
