#include "platform/atomic_file.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/error.hpp"
#include "platform/path_text.hpp"
#include "platform/temp_files.hpp"

#ifdef _WIN32
#include "platform/win_text.hpp"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelva {

namespace fs = std::filesystem;

namespace {

// One mutex per target path, alive while some writer holds or waits for it.
class PathLocks {
  public:
    std::shared_ptr<std::mutex> acquire(const std::string& key) {
        std::lock_guard<std::mutex> g(m_);
        auto& e = locks_[key];
        if (!e.mutex)
            e.mutex = std::make_shared<std::mutex>();
        ++e.users;
        return e.mutex;
    }
    void release(const std::string& key) {
        std::lock_guard<std::mutex> g(m_);
        auto it = locks_.find(key);
        if (it != locks_.end() && --it->second.users == 0)
            locks_.erase(it);
    }

  private:
    struct Entry {
        std::shared_ptr<std::mutex> mutex;
        std::size_t users = 0;
    };
    std::mutex m_;
    std::map<std::string, Entry> locks_;
};

PathLocks& path_locks() {
    static PathLocks locks;
    return locks;
}

class PathGuard {
  public:
    explicit PathGuard(std::string key) : key_(std::move(key)) {
        mutex_ = path_locks().acquire(key_);
        mutex_->lock();
    }
    ~PathGuard() {
        mutex_->unlock();
        path_locks().release(key_);
    }
    PathGuard(const PathGuard&) = delete;
    PathGuard& operator=(const PathGuard&) = delete;

  private:
    std::string key_;
    std::shared_ptr<std::mutex> mutex_;
};

// The key under which writers of one file meet: the absolute, normalised path (links in the
// folder part resolved where they exist). Case is not folded, so on a case-insensitive file
// system two spellings of one file may still race; each rename still puts a whole file in place.
std::string lock_key(const fs::path& target) {
    std::error_code ec;
    fs::path abs = fs::absolute(target, ec);
    if (ec)
        abs = target;
    fs::path canon = fs::weakly_canonical(abs, ec);
    if (ec)
        canon = abs.lexically_normal();
    return path_text(canon);
}

// Pushes the file's data to the disk before it is renamed into place, so that a crash right
// after the rename does not leave an empty file under the real name. Best effort.
void flush_to_disk(const fs::path& p) {
#ifdef _WIN32
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(h);
        CloseHandle(h);
    }
#else
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

void flush_folder(const fs::path& folder) {
#ifndef _WIN32
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

// Replaces `to` by `from` in one step.
void replace_file(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    // A virus scanner or indexer may hold the target open for a moment: retry briefly.
    DWORD err = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return;
        }
        err = GetLastError();
        if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION &&
            err != ERROR_LOCK_VIOLATION) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::system_error(static_cast<int>(err), std::system_category());
#else
    fs::rename(from, to);  // replaces an existing file atomically on POSIX
#endif
}

// The file a write replaces: an output path that is a symbolic link stands for the link's
// target, so the link stays a link and its target gets the new content.
fs::path followed_links(const fs::path& path) {
    fs::path p = path;
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        fs::path link = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    return p;
}

// Refuses a path whose folder is missing or is a file, and a target that is a folder or a
// read-only file (no write bit for anyone: the user protected it).
void check_target(const std::string& path, const fs::path& target) {
    std::error_code ec;
    const fs::path folder = target.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        if (fs::exists(folder, ec)) {
            throw FileError("Cannot write \"" + path + "\": \"" + path_text(folder) +
                            "\" is a file, not a folder");
        }
        throw FileError("Cannot write \"" + path + "\": the folder does not exist");
    }
    const fs::file_status st = fs::status(target, ec);
    if (fs::is_directory(st))
        throw FileError("Cannot write \"" + path + "\": it is a folder");
    constexpr auto kWriteBits =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (fs::is_regular_file(st) && (st.permissions() & kWriteBits) == fs::perms::none)
        throw FileError("Cannot write \"" + path + "\": the file is read-only");
}

// The temporary files this thread's writes have handed out and not yet finished. A writer may
// write one of them through another atomic write (a CSV written into the temporary file of a
// write that puts two files in place): that write goes straight into it. An unnamed file's path
// is a link under /proc that must not be followed to a new file.
thread_local std::vector<std::string> open_temporaries;

struct HandedOut {
    explicit HandedOut(std::string path) { open_temporaries.push_back(std::move(path)); }
    ~HandedOut() { open_temporaries.pop_back(); }
    HandedOut(const HandedOut&) = delete;
    HandedOut& operator=(const HandedOut&) = delete;
};

}  // namespace

void write_atomically(const std::string& path,
                      const std::function<void(const std::string& tmp)>& write) {
    if (std::find(open_temporaries.begin(), open_temporaries.end(), path) !=
        open_temporaries.end()) {
        write(path);
        return;
    }
    const fs::path given = to_path(path);
    if (path.empty() || !given.has_filename()) {
        throw FileError("Cannot write \"" + path + "\": not a file name");
    }
    check_target(path, given);
    const fs::path target = followed_links(given);
    if (target != given)
        check_target(path, target);
    const fs::path folder = target.parent_path();

    // Temporary files that killed runs left in this folder go first.
    platform::sweep_stale_temporaries(folder);
    PathGuard guard(lock_key(target));

    // The file is written unnamed where the system allows it, else under a temporary name that an
    // interruption removes; either way it gets this name just before it replaces the target.
    const fs::path tmp = platform::temporary_name(target);
    platform::UnnamedFile unnamed = platform::UnnamedFile::create(folder);
    std::optional<platform::InterruptCleanup> cleanup;
    if (!unnamed)
        cleanup.emplace(tmp);
    auto remove_tmp = [&] {
        std::error_code ec;
        fs::remove(tmp, ec);
    };

    try {
        const std::string handed_out = unnamed ? unnamed.path() : path_text(tmp);
        HandedOut mark(handed_out);
        write(handed_out);
    } catch (const Error&) {
        remove_tmp();
        throw;
    } catch (const std::exception& e) {
        remove_tmp();
        throw FileError("Cannot write \"" + path + "\": " + e.what());
    } catch (...) {
        remove_tmp();
        throw FileError("Cannot write \"" + path + "\"");
    }

    std::error_code ec;
    if (!unnamed && !fs::is_regular_file(tmp, ec)) {
        remove_tmp();
        throw FileError("Cannot write \"" + path + "\": no data was written");
    }
    // The new file keeps the permission bits the user gave the one it replaces.
    const fs::file_status earlier = fs::status(target, ec);
    const bool keep_mode = !ec && fs::is_regular_file(earlier);
    try {
        if (unnamed) {
            cleanup.emplace(tmp);
            unnamed.link_as(tmp, static_cast<unsigned>(earlier.permissions()), keep_mode);
        } else {
            if (keep_mode)
                fs::permissions(tmp, earlier.permissions(), fs::perm_options::replace, ec);
            flush_to_disk(tmp);
        }
        replace_file(tmp, target);
    } catch (const std::exception& e) {
        remove_tmp();
        throw FileError("Cannot write \"" + path + "\": " + e.what());
    }
    flush_folder(folder);
}

void write_text_file(const std::string& path, std::string_view content) {
    write_atomically(path, [&](const std::string& tmp) {
        std::ofstream out(to_path(tmp), std::ios::binary | std::ios::trunc);
        if (!out)
            throw FileError("Cannot write \"" + path + "\": the file cannot be created");
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out)
            throw FileError("Cannot write \"" + path + "\": writing failed");
        out.close();
        if (!out)
            throw FileError("Cannot write \"" + path + "\": writing failed");
    });
}

std::ifstream open_for_reading(const std::string& path, std::uint64_t& size) {
    const fs::path p = to_path(path);
    std::error_code ec;
    if (!fs::exists(p, ec))
        throw FileError("File not found: \"" + path + "\"");
    if (fs::is_directory(p, ec))
        throw FileError("Cannot read \"" + path + "\": it is a folder");
    std::ifstream in(p, std::ios::binary);
    if (!in)
        throw FileError("Cannot read \"" + path + "\"");
    size = fs::file_size(p, ec);
    if (ec)
        size = 0;
    return in;
}

std::string read_text_file(const std::string& path) {
    std::uint64_t size = 0;
    std::ifstream in = open_for_reading(path, size);
    // Read straight into the buffer at the size the file has now, then on until the end: a file
    // that shrinks or grows meanwhile gives what could be read.
    std::string data;
    if (size > 0) {
        data.resize(static_cast<std::size_t>(size));
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        data.resize(static_cast<std::size_t>(in.gcount()));
    }
    char buf[1 << 16];
    while (in) {
        in.read(buf, sizeof buf);
        data.append(buf, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
        throw FileError("Cannot read \"" + path + "\"");
    return data;
}

}  // namespace kelva
