// kelva-cli empty-library: a library workbook with the four library columns and no record, for a
// built-in library that the available records leave empty.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "library/selection.hpp"
#include "table/workbook.hpp"

namespace kelva::cli {
namespace {

constexpr const char* kUsageText = "empty-library --out-dir DIR --name NAME";

int run(const std::vector<std::string>& args) {
    std::string out_dir, name;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--out-dir" || args[i] == "--name") && i + 1 < args.size()) {
            (args[i] == "--name" ? name : out_dir) = args[i + 1];
            ++i;
        } else {
            std::cerr << "kelva-cli empty-library: unexpected argument " << args[i]
                      << "\nusage: kelva-cli " << kUsageText << "\n";
            return kUsage;
        }
    }
    if (out_dir.empty() || name.empty()) {
        std::cerr << "kelva-cli empty-library: --out-dir and --name are required\nusage: kelva-cli "
                  << kUsageText << "\n";
        return kUsage;
    }
    const std::string path = out_dir + "/" + name + ".xlsx";
    try {
        write_workbook(library::empty_library(), path);
    } catch (const std::exception& e) {
        std::cerr << "kelva-cli empty-library: " << e.what() << "\n";
        return kFailed;
    }
    std::cout << path << ": 0 rows\n";
    return kOk;
}

const Registration reg("empty-library", kUsageText, &run);

}  // namespace
}  // namespace kelva::cli
