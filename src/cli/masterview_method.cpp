// kelva-cli masterview-method: the MasterView method without the dialog. Writes the same
// DIR/MasterView.csv as "Generate MasterView method" from a library, an Adducts file and a width.
#include <iostream>
#include <memory>
#include <string>

#include "cli/step_inputs.hpp"
#include "cli/subcommands.hpp"
#include "methods/masterview_method.hpp"

namespace kelva::cli {
namespace {

struct MasterViewOptions {
    std::string library;
    std::string adducts;
    std::string width;
    std::string out_dir;
};

void run(const MasterViewOptions& o) {
    namespace mv = methods::masterview;
    const DataTable library = read_library_input(o.library);
    // The checks in the order of the dialog's run.
    const std::vector<std::string> adducts = mv::read_adducts(o.adducts);
    const double width = mv::read_width(o.width);
    const mv::TargetLists lists = mv::target_lists(&library);
    const DataTable table = mv::masterview_table(lists, adducts, width);
    const std::string path = mv::write_masterview(table, o.out_dir);
    std::cout << path << ": " << table.rows() << " rows\n";
}

}  // namespace

void register_masterview_method(CLI::App& app) {
    auto o = std::make_shared<MasterViewOptions>();
    CLI::App* sub = app.add_subcommand(
        "masterview-method", "MasterView.csv from a library and an Adducts file (as the dialog)");
    sub->add_option("--library", o->library,
                    "library workbook (.xlsx) or CSV file (.csv), or a built-in library: "
                    "HMDB_HR_P, HMDB_HR_N, HMDB_LR_P, HMDB_LR_N, ReSpect_P, ReSpect_N")
        ->type_name("LIB")
        ->required();
    sub->add_option("--adducts", o->adducts, "Adducts file: CSV with a \"name\" column")
        ->type_name("CSV")
        ->required();
    sub->add_option("--width", o->width, "extraction width in Da, such as 0.01")
        ->type_name("W")
        ->required();
    add_out_dir_option(*sub, o->out_dir, "folder MasterView.csv is written to");
    sub->callback([o] { run(*o); });
}

}  // namespace kelva::cli
