#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/temp_dir.hpp"

namespace kelva::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string kSep(1, static_cast<char>(fs::path::preferred_separator));

void make_folder(const TempDir& t, const std::string& rel) {
    fs::create_directories(t.path() / rel);
}

// The subfolders of `folder` in the order the file system lists them.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_directory())
            names.push_back(e.path().filename().string());
    return names;
}

TEST(Find, PassesOverNearMisses) {
    // Each tree holds something that is almost, but not, a file named exactly "MV".
    const std::vector<std::vector<std::string>> trees = {
        {"mv"},            // letter case differs
        {"Mv"},            //
        {"MV.exe"},        // extension
        {"MV.txt"},        //
        {"sub/MV2"},       // longer name
        {"MV/readme"},     // a folder named MV
        {"a/MV/inner/x"},  // a deeper folder named MV
    };
    for (const auto& files : trees) {
        TempDir t;
        for (const auto& f : files)
            t.write(f, "x");
        EXPECT_EQ(find("MV", t.str()), std::nullopt) << files.front();
    }
}

TEST(Find, GivesFolderSeparatorAndName) {
    TempDir t;
    t.write("Vendor/MasterView/bin/MV", "");
    t.write("Vendor/MasterView/bin/mv", "");
    EXPECT_EQ(find("MV", t.str()),
              t.str() + kSep + "Vendor" + kSep + "MasterView" + kSep + "bin" + kSep + "MV");
    // A root given with a closing separator is not doubled.
    EXPECT_EQ(find("MV", t.str() + kSep),
              t.str() + kSep + "Vendor" + kSep + "MasterView" + kSep + "bin" + kSep + "MV");
    EXPECT_EQ(find("MQ", t.str()), std::nullopt);
    EXPECT_EQ(find("MV", (t.path() / "missing").string()), std::nullopt);
    EXPECT_EQ(find("", t.str()), std::nullopt);
    EXPECT_EQ(find("bin/MV", t.str()), std::nullopt);
}

TEST(Find, FolderOwnFilesBeforeItsSubfolders) {
    TempDir t;
    t.write("a/b/MV", "");
    t.write("a/MV", "");
    t.write("MV.bak", "");
    EXPECT_EQ(find("MV", t.str()), t.str() + kSep + "a" + kSep + "MV");
}

TEST(Find, FirstMatchInWalkOrderWins) {
    // Several folders each hold an "MV" below them; the walk goes depth first through the
    // subfolders in the order the file system lists them, so the first listed folder wins even
    // when its match lies deeper than another folder's.
    TempDir t;
    const std::vector<std::string> tops = {"alpha", "beta", "gamma", "delta", "epsilon"};
    for (const auto& top : tops)
        make_folder(t, top);
    const auto order = listing(t.path());
    ASSERT_EQ(order.size(), tops.size());
    t.write(order[1] + "/MV", "");
    t.write(order[0] + "/deep/er/MV", "");
    t.write(order[2] + "/MV", "");
    EXPECT_EQ(find("MV", t.str()),
              t.str() + kSep + order[0] + kSep + "deep" + kSep + "er" + kSep + "MV");
}

#ifndef _WIN32
TEST(Find, LinksToFoldersAreNotFollowed) {
    TempDir t;
    TempDir outside;
    outside.write("MV", "");
    make_folder(t, "real");
    fs::create_directory_symlink(outside.path(), t.path() / "link");
    EXPECT_EQ(find("MV", t.str()), std::nullopt);
    // A link to a folder named MV is not a file either.
    fs::create_directory_symlink(outside.path(), t.path() / "real" / "MV");
    EXPECT_EQ(find("MV", t.str()), std::nullopt);
}

TEST(Find, LinkToFileCountsBrokenLinkDoesNot) {
    TempDir t;
    TempDir outside;
    make_folder(t, "broken");
    fs::create_symlink(outside.path() / "nothing", t.path() / "broken" / "MV");
    EXPECT_EQ(find("MV", t.str()), std::nullopt);
    outside.write("MasterView.exe", "");
    make_folder(t, "linked");
    fs::create_symlink(outside.path() / "MasterView.exe", t.path() / "linked" / "MV");
    EXPECT_EQ(find("MV", t.str()), t.str() + kSep + "linked" + kSep + "MV");
}

// Runs find() in a child process under an unprivileged user when this test runs as root (root
// reads every folder whatever its mode bits), and hands back what it found ("-" for nothing).
std::string find_as_unprivileged(const std::string& name, const std::string& root) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        auto found = find(name, root);
        std::string out = found ? *found : "-";
        ssize_t written = write(fds[1], out.data(), out.size());
        _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 3);
    }
    close(fds[1]);
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed " + std::to_string(status);
    return got;
}

TEST(Find, UnreadableFoldersAreSkippedSilently) {
    TempDir t;
    fs::permissions(t.path(), fs::perms::all);  // the unprivileged child must enter it
    t.write("locked/MV", "");
    t.write("locked/sub/MV", "");
    t.write("open/inner/MV", "");
    fs::permissions(t.path() / "locked", fs::perms::none);
    // The walk meets the locked folder before or after the open one, depending on the listing;
    // either way only the open folder's MV can be found.
    EXPECT_EQ(find_as_unprivileged("MV", t.str()),
              t.str() + kSep + "open" + kSep + "inner" + kSep + "MV");
    EXPECT_EQ(find_as_unprivileged("MQ", t.str()), "-");
    fs::permissions(t.path() / "locked", fs::perms::owner_all);
}
#endif

TEST(ToolFile, WholeContentExactBytes) {
    TempDir t;
    const std::string path = t.file("MVpath.txt");
    const std::vector<std::string> contents = {
        "C:\\Program Files\\MasterView\\MV",
        "   ",
        "",
        "/opt/Vendor/MQ",
        "D:\\Tools\\Ma\xC3\xAEtre\\MV",  // UTF-8 text passes through unchanged
        "x",
    };
    for (const auto& c : contents) {
        ASSERT_TRUE(write_tool_file(path, c));
        EXPECT_EQ(test::read_file(path), c);  // no line break added, nothing left of before
        EXPECT_EQ(read_tool_file(path), c);
    }
}

TEST(ToolFile, MissingOrUnwritable) {
    TempDir t;
    EXPECT_EQ(read_tool_file(t.file("MVpath.txt")), std::nullopt);
    EXPECT_EQ(read_tool_file(t.str()), std::nullopt);  // a folder
    EXPECT_FALSE(write_tool_file(t.file("no/such/folder/MVpath.txt"), "x"));
    EXPECT_FALSE(fs::exists(t.path() / "no"));
    make_folder(t, "MQpath.txt");
    EXPECT_FALSE(write_tool_file(t.file("MQpath.txt"), "x"));
    EXPECT_TRUE(fs::is_directory(t.path() / "MQpath.txt"));
}

TEST(ToolFile, PathExists) {
    TempDir t;
    t.write("MasterView/MV", "");
    EXPECT_TRUE(path_exists(t.file("MasterView/MV")));
    EXPECT_TRUE(path_exists(t.file("MasterView")));
    EXPECT_FALSE(path_exists(t.file("MasterView/MQ")));
    EXPECT_FALSE(path_exists(""));
}

#ifndef _WIN32
TEST(ProgramFilesRoot, FromEnvironmentElseOpt) {
    const char* old = std::getenv("KELVA_PROGRAM_FILES");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("KELVA_PROGRAM_FILES", "/srv/tools", 1);
    EXPECT_EQ(program_files_root(), "/srv/tools");
    unsetenv("KELVA_PROGRAM_FILES");
    EXPECT_EQ(program_files_root(), "/opt");
    if (saved)
        setenv("KELVA_PROGRAM_FILES", saved->c_str(), 1);
}
#endif

}  // namespace
}  // namespace kelva::platform
