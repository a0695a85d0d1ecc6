// Atomic file replacement: a failed write leaves the old file and no leftovers; writers of one
// file take turns.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/temp_files.hpp"
#include "support/temp_dir.hpp"
#include "table/data_table.hpp"

namespace kelva {
namespace {

using test::TempDir;

std::size_t entries(const TempDir& dir) {
    return std::size_t(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

TEST(AtomicFile, WritesReplacesAndReadsBack) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    write_text_file(path, "first");
    EXPECT_EQ(read_text_file(path), "first");
    std::string binary("x\0y\r\n\xff", 6);
    write_text_file(path, binary);
    EXPECT_EQ(read_text_file(path), binary);
    write_text_file(path, "");
    EXPECT_EQ(read_text_file(path), "");
    EXPECT_EQ(entries(dir), 1u);
}

// Runs f with unnamed temporary files (where the system has them) and then with named ones.
void with_both_kinds_of_temporary_file(const std::function<void(bool unnamed)>& f) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        platform::allow_unnamed_temporaries(unnamed);
        f(unnamed);
    }
    platform::allow_unnamed_temporaries(true);
}

TEST(AtomicFile, FailingWriterKeepsTheOldFileAndLeavesNoTemporaryFile) {
    with_both_kinds_of_temporary_file([](bool unnamed) {
        TempDir dir;
        const std::string path = dir.write("keep.txt", "old content");

        struct Case {
            std::function<void(const std::string&)> writer;
            std::string expected;  // part of the message
        };
        std::vector<Case> cases = {
            // A TableError of the writer comes through unchanged.
            {[](const std::string& tmp) {
                 std::ofstream(tmp) << "half";
                 throw TableError("writer says no");
             },
             "writer says no"},
            // Any other failure becomes a TableError naming the file.
            {[](const std::string& tmp) {
                 std::ofstream(tmp) << "half";
                 throw std::runtime_error("disk full");
             },
             path},
        };
        // A writer that creates nothing (an unnamed file exists from the start: it stays empty).
        if (!unnamed)
            cases.push_back({[](const std::string&) {}, path});
        for (const auto& c : cases) {
            try {
                write_atomically(path, c.writer);
                ADD_FAILURE() << "no error for " << c.expected;
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            }
            EXPECT_EQ(read_text_file(path), "old content");
            EXPECT_EQ(entries(dir), 1u);
        }
    });
}

// While a file is written, a run killed outright leaves nothing in the folder where the system
// offers unnamed temporary files; elsewhere an interruption removes the named one.
TEST(AtomicFile, WriteEndedBySignalLeavesNoTemporaryFile) {
    const struct {
        bool unnamed;
        int sig;
    } cases[] = {{true, SIGKILL}, {false, SIGTERM}, {false, SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        TempDir dir;
        const std::string path = dir.write("out.xlsx", "earlier");
        platform::allow_unnamed_temporaries(c.unnamed);
        const pid_t child = fork();
        if (child == 0) {
            write_atomically(path, [&](const std::string& tmp) {
                std::ofstream(tmp) << std::string(1 << 20, 'x');
                ::raise(c.sig);
            });
            _exit(0);
        }
        platform::allow_unnamed_temporaries(true);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.sig);
        EXPECT_EQ(read_text_file(path), "earlier");
        // Without unnamed files (another system, a file system without them) the named one of a
        // killed run stays until the next write into the folder sweeps it.
        if (c.unnamed && !platform::UnnamedFile::create(dir.path()))
            continue;
        EXPECT_EQ(entries(dir), 1u) << c.sig;
    }
}

// Temporary files of processes that no longer run are removed by the next write into their
// folder; those of running processes and files that only look alike stay.
TEST(AtomicFile, WriteSweepsTemporaryFilesOfEndedProcesses) {
    TempDir dir;
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string gone = std::to_string(ended);
    const std::string running = std::to_string(getppid());
    const std::vector<std::string> removed = {".out.xlsx.tmp-" + gone + "-1a2b3c-0",
                                              ".MultiQuant.txt.tmp-" + gone + "-ff-1a",
                                              ".out.xlsx.tmp-" + gone + "-1a2b3c-0.Xy12Zq"};
    const std::vector<std::string> kept = {".out.xlsx.tmp-" + running + "-1a2b3c-0",
                                           ".notes.tmp-" + gone, "out.xlsx.tmp-" + gone + "-1a-0",
                                           ".out.xlsx.tmp-" + gone + "-xyz-0",
                                           ".out.xlsx.tmp-" + gone + "-1a-0.toolong"};
    for (const auto& name : removed)
        dir.write(name, "left over");
    for (const auto& name : kept)
        dir.write(name, "not ours to remove");
    write_text_file(dir.file("new.txt"), "content");
    for (const auto& name : removed)
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
}

TEST(AtomicFile, MissingFolderOrFileIsAnErrorNamingThePath) {
    TempDir dir;
    const std::string nowhere = dir.file("no/such/folder/x.txt");
    try {
        write_text_file(nowhere, "x");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(nowhere), std::string::npos) << e.what();
    }
    EXPECT_EQ(entries(dir), 0u);
    const std::string missing = dir.file("missing.txt");
    try {
        read_text_file(missing);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

std::string write_error(const std::string& path) {
    try {
        write_text_file(path, "new");
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(AtomicFile, ReplacedFileKeepsItsPermissionBits) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string path = dir.write("kept.txt", "old");
    const fs::perms set = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path, set, fs::perm_options::replace);
    write_text_file(path, "new");
    EXPECT_EQ(read_text_file(path), "new");
    EXPECT_EQ(fs::status(path).permissions(), set);
}

TEST(AtomicFile, ReadOnlyEarlierFileIsRefusedAndKept) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string path = dir.write("locked.txt", "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    EXPECT_EQ(write_error(path), "Cannot write \"" + path + "\": the file is read-only");
    EXPECT_EQ(read_text_file(path), "old");
    EXPECT_EQ(entries(dir), 1u);
}

TEST(AtomicFile, LinkedOutputReplacesTheLinksTarget) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string real = dir.write("data/real.txt", "old");
    const std::string link = dir.file("link.txt");
    fs::create_symlink("data/real.txt", link);
    write_text_file(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("data/real.txt"));
    EXPECT_EQ(read_text_file(real), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("data")), {}), 1);
}

TEST(AtomicFile, FolderThatIsAFileIsNamedAsSuch) {
    TempDir dir;
    const std::string file = dir.write("out", "x");
    EXPECT_EQ(write_error(file + "/a.txt"),
              "Cannot write \"" + file + "/a.txt\": \"" + file + "\" is a file, not a folder");
    EXPECT_EQ(write_error(dir.file("none/a.txt")),
              "Cannot write \"" + dir.file("none/a.txt") + "\": the folder does not exist");
}

TEST(AtomicFile, WritersOfOneFileTakeTurns) {
    TempDir dir;
    const std::string path = dir.file("shared.txt");
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 6; ++k) {
        threads.emplace_back([&, k] {
            for (int round = 0; round < 5; ++round) {
                // Each spelling of the path must meet the same lock.
                const std::string p = k % 2 ? path : dir.str() + "/./shared.txt";
                write_atomically(p, [&](const std::string& tmp) {
                    if (inside.fetch_add(1) != 0)
                        overlaps++;
                    std::ofstream out(tmp, std::ios::binary);
                    for (int i = 0; i < 2000; ++i)
                        out << char('a' + k) << "123456789";
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(overlaps.load(), 0);
    const std::string content = read_text_file(path);
    ASSERT_EQ(content.size(), 20000u);
    EXPECT_EQ(content.find_first_not_of(std::string(1, content[0]) + "123456789"),
              std::string::npos);
    EXPECT_EQ(entries(dir), 1u);
}

}  // namespace
}  // namespace kelva
