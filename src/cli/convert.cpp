// kelva-cli convert: the Convert menu without the desktop. Each FILE in order goes through the
// same one-line batch file and the same child runner as the menu entries; msconvert's output
// lines are printed as they come, then one result line per file.
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cli/subcommands.hpp"
#include "conversion/msconvert_batch.hpp"
#include "platform/path_text.hpp"

namespace kelva::cli {
namespace {

struct ConvertOptions {
    std::string format;
    std::string out_dir;
    std::string msconverter;
    std::vector<std::string> files;
};

// A fresh folder for this run's batch file, so that runs at the same time, here or in the desktop
// program, never write one another's batch file. Removed with its content at the end.
class RunFolder {
  public:
    RunFolder() {
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int i = 0; i < 100; ++i) {
            const auto p = base / ("kelva-convert-" + std::to_string(random()));
            if (std::filesystem::create_directory(p)) {
                path_ = p;
                return;
            }
        }
        throw std::runtime_error("no folder for the batch file could be made in " +
                                 path_text(base));
    }
    ~RunFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    std::string file(const std::string& name) const { return path_text(path_ / to_path(name)); }

  private:
    std::filesystem::path path_;
};

void run(const ConvertOptions& options) {
    const std::string msconverter =
        options.msconverter.empty()
            ? conversion::join(platform::program_folder(), conversion::kMsconverterFolder)
            : options.msconverter;
    const RunFolder folder;
    const std::string batch = folder.file(conversion::kFormatBatchFile);
    std::size_t failed = 0;
    for (const std::string& file : options.files) {
        std::string result;
        try {
            auto child = conversion::start_conversion(
                {batch, msconverter, file, conversion::format_option(options.format),
                 options.out_dir},
                conversion::system_launch());
            const int status = conversion::follow_output(
                *child, [](const std::string& line) { std::cout << line << std::endl; },
                [] { return true; }, std::chrono::seconds(1));
            if (status != 0)
                result = "exit " + std::to_string(status);
        } catch (const std::exception& e) {
            result = e.what();  // not written or not started
        }
        if (result.empty()) {
            std::cout << "converted: " << file << std::endl;
        } else {
            ++failed;
            std::cout << "failed: " << file << " (" << result << ")" << std::endl;
        }
    }
    if (failed > 0)
        throw std::runtime_error(std::to_string(failed) + " of " +
                                 std::to_string(options.files.size()) + " files not converted");
}

}  // namespace

void register_convert(CLI::App& app) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* sub = app.add_subcommand(
        "convert", "convert raw files with msconvert (as the Convert menu), one after another");
    sub->add_option("--format", options->format, "the format written: mzML, mzXML, mgf or text")
        ->required()
        ->check(CLI::IsMember({"mzML", "mzXML", "mgf", "text"}));
    sub->add_option("--out-dir", options->out_dir, "the folder msconvert writes into")->required();
    sub->add_option("--msconverter", options->msconverter,
                    "the folder holding msconvert (default: \"msconverter\" beside kelva-cli)");
    sub->add_option("FILE", options->files, "the raw files, converted in this order")->required();
    sub->callback([options] { run(*options); });
}

}  // namespace kelva::cli
