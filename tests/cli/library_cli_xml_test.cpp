/*
 * Checks the library-from-xml subcommand by running kelva-cli through the shared test helper. The
 * workbook it writes is compared, zip entry by zip entry, with one written in-process by
 * build_library and write_library. docProps/core.xml is left out because it holds the time of
 * writing; every other entry must match byte for byte. A case table then pins the exit codes (2
 * for usage errors, 1 for failures) and a fragment each stderr must contain. It also checks that
 * no failing case leaves the x.xlsx workbook behind.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "library/xml_records.hpp"
#include "support/cli_run.hpp"
#include "support/temp_dir.hpp"

namespace kelva {
namespace {

using test::TempDir;

// Runs kelva-cli with the arguments; returns its exit code, stderr in `err`.
int run_cli(const std::vector<std::string>& args, const TempDir&, std::string& err) {
    const test::CliRun run = test::run_kelva_cli(args);
    err = run.err;
    return run.exit_code;
}

// The entries of a zip file by name, without the document properties (they hold the time of
// writing).
std::map<std::string, std::string> workbook_parts(const std::string& path) {
    std::map<std::string, std::string> parts;
    int error = 0;
    // On failure zip_open returns null and stores a libzip error code in error. The test then
    // records a failure and returns an empty map, which the caller's EXPECT_FALSE(a.empty()) also
    // catches.
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!z) {
        ADD_FAILURE() << "not a zip file: " << path;
        return parts;
    }
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const std::string name = zip_get_name(z, zip_uint64_t(i), 0);
        if (name == "docProps/core.xml")
            continue;
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // The buffer is sized from the entry's uncompressed size. If the entry cannot be opened it
        // stays as st.size zero bytes, so both sides still list the entry by name.
        std::string bytes(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
        }
        parts[name] = bytes;
    }
    zip_close(z);
    return parts;
}

// The file names follow the Name#Formula$anything.xml pattern that the CLI requires. ExitCodes
// copies one of them to plain.xml to get a name without it.
std::vector<std::string> real_records() {
    const std::string d = std::string(KELVA_FIXTURES) + "/hmdb-msms/";
    return {d + "N-Methyltryptamine#C11H14N2$446575.xml", d + "1-Methylhistidine#C7H11N3O2$1.xml",
            d + "5,6-trans-Vitamin D3#C27H44O$370739.xml", d + "1-Methylhistidine#C7H11N3O2$2.xml"};
}

TEST(LibraryCliXml, SameWorkbookAsTheBuilder) {
    TempDir tmp;
    const std::vector<std::string> records = real_records();
    // The second record comes through a --list file, in its place among the others.
    const std::string list = tmp.write("list.txt", records[1] + "\n");
    // records[1] comes from the list file, and records[3] follows "--" yet is still taken as a
    // record. The CLI must hand build_library all four in the same order as the direct call.
    const std::vector<std::string> args = {
        "library-from-xml", "--out-dir", tmp.str(),  "--name", "cli",     records[0],
        "--list",           list,        records[2], "--",     records[3]};
    std::string err;
    ASSERT_EQ(run_cli(args, tmp, err), 0) << err;

    // workbook_path gives the path the CLI would write for the name "direct" in the same folder,
    // so both workbooks are produced the same way apart from their name.
    const std::string direct = library::workbook_path(tmp.str(), "direct");
    library::write_library(library::xml::build_library(records), direct);
    const auto a = workbook_parts(tmp.file("cli.xlsx"));
    const auto b = workbook_parts(direct);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    ASSERT_TRUE(a.count("xl/worksheets/sheet1.xml"));
    // Records in the order given: the first row is N-Methyltryptamine's.
    const std::string& sheet = a.at("xl/worksheets/sheet1.xml");
    EXPECT_LT(sheet.find("HMDB0004370"), sheet.find("HMDB0000001"));
}

TEST(LibraryCliXml, ExitCodes) {
    TempDir tmp;
    const std::string rec = real_records().front();
    // Same content as a real record, but the file name lacks the Name#Formula$ pattern, so the
    // case using it expects exit 1 with that pattern in the error.
    const std::string plain = tmp.write("plain.xml", test::read_file(rec));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err_part;
    };
    const Case cases[] = {
        {{"library-from-xml", "--name", "x", rec}, 2, "--out-dir"},
        {{"library-from-xml", "--out-dir", tmp.str(), rec}, 2, "--name"},
        {{"library-from-xml", "--out-dir", tmp.str(), "--name", "x"}, 2, "no record files"},
        {{"library-from-xml", "--out-dir", tmp.str(), "--name", "x", "--bogus", rec}, 2, "--bogus"},
        {{"library-from-xml", "--out-dir", tmp.str(), "--name", "x", "--add-int-rel", rec},
         2,
         "library-from-xml: The following argument was not expected: --add-int-rel"},
        {{"library-from-xml", "--out-dir", tmp.str(), "--name", "x", "--list", tmp.file("none")},
         1,
         "library-from-xml: cannot read the list"},
        {{"library-from-xml", "--out-dir", tmp.str(), "--name", "x", plain},
         1,
         "Name#Formula$anything.xml"},
        {{"library-from-xml", "--out-dir", tmp.file("missing/dir"), "--name", "x", rec},
         1,
         "x.xlsx"},
    };
    // The cases share one folder, and every one uses the name x. A workbook left by any case would
    // therefore trip the final check.
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(run_cli(c.args, tmp, err), c.code) << c.args.back();
        EXPECT_NE(err.find(c.err_part), std::string::npos) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.file("x.xlsx")));
}

}  // namespace
}  // namespace kelva
