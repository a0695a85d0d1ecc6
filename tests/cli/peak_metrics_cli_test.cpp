// kelva-cli peak-metrics: the same Filtration method as the workbench buttons, and its usage
// faults and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filtration/actions.hpp"
#include "support/cli_run.hpp"
#include "support/session_env.hpp"
#include "table/workbook.hpp"

namespace kelva {
namespace {

using test::read_file;
using test::run_kelva_cli;

// Members are initialized in declaration order, so dir exists before the three text files are
// written into it. The Name cells a1 and b1 of the method workbook are row labels in all three
// files; the width file lists b1 before a1.
struct Inputs {
    test::TempDir dir;
    std::string method = dir.file("method.xlsx");
    std::string rt =
        dir.write("rt.txt", "Sample Name\tS1\tBlank\nu\t\t\nv\t\t\na1\t5\t1\nb1\t2\t1\n");
    std::string width =
        dir.write("width.txt", "Sample Name\tS1\tS2\nu\t\t\nv\t\t\nb1\t1\t\na1\t0.5\t0.25\n");
    std::string height =
        dir.write("height.txt", "Sample Name\tS1\tBlank\nu\tx\tx\nv\t\t\na1\t9\t1\nb1\t3\t0\n");

    // Writes the two-row method workbook at the path held in method; the text files are already
    // written by the member initializers.
    Inputs() {
        write_workbook(
            DataTable::from_columns(
                {"index", "Metabolite ID", "Name"},
                {Column::integers({0, 1}), Column::texts({std::string("A+H"), std::string("B+H")}),
                 Column::texts({std::string("a1"), std::string("b1")})}),
            method);
    }
};

TEST(PeakMetricsCli, WritesWhatTheWorkbenchButtonsWrite) {
    Inputs cli;
    const auto run =
        run_kelva_cli({"peak-metrics", "--method", cli.method, "--rt", cli.rt, "--width", cli.width,
                       "--height", cli.height, "--sample-blank", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, cli.method + ": 2 rows\n");

    // A second, identical set of inputs in its own folder is fed through the workbench actions in
    // the same order (RT, width, height). Each step gets the Sample:Blank entry "2" before its
    // button is pressed.
    Inputs gui;
    test::Env<> e;
    e.ui.queue_file(gui.method);
    e.open(&TH_open_main_database);
    // Each step pairs an import action with the file queued for it and the button pressed
    // afterwards.
    const std::pair<void (*)(Session&), std::pair<std::string, const char*>> steps[] = {
        {&TH_open_RT, {gui.rt, "Run RT"}},
        {&TH_open_width, {gui.width, "Run Width"}},
        {&TH_open_Hei, {gui.height, " RUN Ratio"}}};
    for (const auto& [import, file_button] : steps) {
        e.ui.queue_file(file_button.first);
        e.open(import);
        e.ui.set_entry(kWorkbench, "e_blank", "2");
        e.press(kWorkbench, file_button.second);
    }
    // The CLI and the workbench path must produce byte-identical workbooks.
    EXPECT_EQ(read_file(cli.method), read_file(gui.method));
    // Each step appends its columns after the three original ones; the height step adds both Ratio
    // and avr_high_sample.
    EXPECT_EQ(read_workbook(cli.method).names(),
              (std::vector<std::string>{"index", "Metabolite ID", "Name", "avr_RT_sample",
                                        "avr_width_sample", "Ratio", "avr_high_sample"}));

    // A second run replaces the columns and says so.
    const auto again = run_kelva_cli({"peak-metrics", "--method", cli.method, "--rt", cli.rt});
    EXPECT_EQ(again.out,
              "Note!! KELVA re-write the old result (avr_RT_sample)\n" + cli.method + ": 2 rows\n");
    EXPECT_EQ(read_workbook(cli.method).names().back(), "avr_RT_sample");
}

TEST(PeakMetricsCli, UsageFaultsAndFailures) {
    Inputs in;
    // The method workbook's bytes are taken before any case runs, because every case below must
    // leave it unchanged.
    const std::string before = read_file(in.method);
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err_part;
    } cases[] = {
        {{"peak-metrics", "--method", in.method},
         2,
         "give at least one of --rt, --width, --height"},
        {{"peak-metrics", "--method", in.method, "--height", in.height},
         2,
         "--height requires --sample-blank"},
        {{"peak-metrics", "--method", in.method, "--height", in.height, "--sample-blank", "2.5"},
         1,
         "the \"Sample:Blank\" entry holds \"2.5\", which is not a whole number"},
        {{"peak-metrics", "--method", in.method, "--rt", in.dir.file("missing.txt")},
         1,
         "missing.txt"},
        {{"peak-metrics", "--method", in.dir.file("none.xlsx"), "--rt", in.rt}, 1, "none.xlsx"},
    };
    // A sample-blank value of 2.5 exits 1, not 2, so that value is checked when the run starts
    // working rather than while the arguments are parsed.
    for (const auto& c : cases) {
        const auto run = run_kelva_cli(c.args);
        EXPECT_EQ(run.exit_code, c.code) << c.err_part;
        EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    }
    EXPECT_EQ(read_file(in.method), before);
}

}  // namespace
}  // namespace kelva
