// Renders a filter report with a headless Chromium, as a user's browser shows it, and checks that
// a picture of the page came out. Skipped where Chromium is not installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "filtration/filter_report.hpp"
#include "filtration/filter_tables.hpp"
#include "support/cli_run.hpp"
#include "support/temp_dir.hpp"

namespace kelva::filtration {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::shell_quoted;
using test::TempDir;
using test::filter::E;
using test::filter::method_table;

// Chromium's path: $KELVA_CHROMIUM, else the first chromium or chromium-browser on PATH.
std::string find_chromium() {
    if (const char* given = std::getenv("KELVA_CHROMIUM"); given && *given)
        return given;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t from = 0; from <= dirs.size();) {
        std::size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        const fs::path dir = dirs.substr(from, to - from);
        for (const char* name : {"chromium", "chromium-browser"}) {
            std::error_code ec;
            if (!dir.empty() && fs::is_regular_file(dir / name, ec))
                return (dir / name).string();
        }
        from = to + 1;
    }
    return "";
}

std::string file_url(const fs::path& p) {
    std::string url = "file://";
    for (char c : p.string())
        url += c == ' ' ? std::string("%20") : std::string(1, c);
    return url;
}

// The page at `html` as a 1000 x 1400 PNG at `png`; the browser's output goes to `log`.
void render(const std::string& chromium, const TempDir& dir, const std::string& html,
            const std::string& png) {
    const std::string cmd = shell_quoted(chromium) +
                            " --headless --no-sandbox --disable-gpu --hide-scrollbars "
                            "--user-data-dir=" +
                            shell_quoted(dir.file("profile")) +
                            " --screenshot=" + shell_quoted(png) + " --window-size=1000,1400 " +
                            shell_quoted(file_url(html)) + " >" + shell_quoted(dir.file("log")) +
                            " 2>&1";
    std::system(cmd.c_str());
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

TEST(ReportRender, ChromiumDrawsTheReport) {
    const std::string chromium = find_chromium();
    if (chromium.empty())
        GTEST_SKIP() << "no chromium on PATH (set KELVA_CHROMIUM to use another)";
    TempDir dir;
    const Limits limits{1, 10, 5};
    const DataTable method = method_table({{"Kept", "P", 10, 4, 10},
                                           {"Kept", "D", 10.05, 4, 6},
                                           {"Kept", "F", 10.5, 4, 6},
                                           {"NoP", "D", 10, 4, 10},
                                           {"LowP", "P", 8, 3, 1},
                                           {"LowP", "D", 8, 3, 9},
                                           {"DFails", "P", 5, 2, 9},
                                           {"DFails", "D", E, 2, 9}});
    const std::string report =
        write_filter_report(filter_with_report(method, limits), limits, dir.str());
    const std::string blank = dir.write("blank.html", "<!DOCTYPE html><html><body></body></html>");

    render(chromium, dir, blank, dir.file("blank.png"));
    render(chromium, dir, report, dir.file("report.png"));
    ASSERT_TRUE(fs::exists(dir.file("report.png"))) << read_file(dir.file("log"));
    ASSERT_TRUE(fs::exists(dir.file("blank.png"))) << read_file(dir.file("log"));
    const std::string page = read_file(dir.file("report.png"));
    const std::string empty = read_file(dir.file("blank.png"));

    ASSERT_GT(page.size(), 33u);
    EXPECT_EQ(page.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(page.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(page, 16), 1000u);
    EXPECT_EQ(big_endian(page, 20), 1400u);
    // Text, tables and plots compress far worse than a white page of the same size.
    EXPECT_GT(page.size(), 5 * empty.size()) << page.size() << " against " << empty.size();
    EXPECT_GT(std::set<char>(page.begin(), page.end()).size(), 200u);
}

}  // namespace
}  // namespace kelva::filtration
