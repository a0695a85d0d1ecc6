// kelva-cli filtration-method: the Filtration method without the dialog. Writes the same
// DIR/Filtration_method.xlsx as "Generate Filtration method" from a MQ_Filteration_method file.
#include <iostream>
#include <memory>
#include <string>

#include "cli/step_inputs.hpp"
#include "cli/subcommands.hpp"
#include "methods/filtration_method.hpp"

namespace kelva::cli {
namespace {

// mode holds exactly "positive" or "negative", enforced by the IsMember check on --mode.
struct FiltrationOptions {
    std::string input;
    std::string mode;
    std::string out_dir;
};

void run(const FiltrationOptions& o) {
    namespace fm = methods::filtration;
    const DataTable input = fm::read_input(o.input);
    // The mode goes in as two flags; since --mode admits only the two words, exactly one of them
    // is true.
    const std::string mode = fm::ionization_mode(o.mode == "positive", o.mode == "negative");
    // The input is checked after the mode is resolved and before the table is built, so nothing is
    // written for a rejected input.
    fm::check_input(input);
    const DataTable table = fm::filtration_table(input, mode);
    const std::string path = fm::write_filtration(table, o.out_dir);
    std::cout << path << ": " << table.rows() << " rows\n";
}

}  // namespace

void register_filtration_method(CLI::App& app) {
    auto o = std::make_shared<FiltrationOptions>();
    CLI::App* sub = app.add_subcommand(
        "filtration-method",
        "Filtration_method.xlsx from a MQ_Filteration_method file (as the dialog)");
    sub->add_option("--input", o->input, "the MQ_Filteration_method file (tab-separated)")
        ->type_name("TXT")
        ->required();
    sub->add_option("--mode", o->mode, "ionization mode")
        ->type_name("positive|negative")
        ->required()
        ->check(CLI::IsMember({"positive", "negative"}));
    add_out_dir_option(*sub, o->out_dir, "folder Filtration_method.xlsx is written to");
    sub->callback([o] { run(*o); });
}

}  // namespace kelva::cli
