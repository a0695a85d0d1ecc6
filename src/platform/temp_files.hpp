// The temporary files of the atomic writer, and what keeps them from being left behind.
//
// - Where the system allows it (Linux, a file system with O_TMPFILE), the temporary file has no
//   name in the folder while it is written: a run ended by any means, kill -9 included, leaves
//   nothing. It gets a name only for the moment before it is renamed over the target.
// - Otherwise it is named ".<target>.tmp-<pid>-<id>". Such names are removed when the process is
//   interrupted (SIGINT, SIGTERM, SIGHUP; Ctrl-C or Ctrl-Break of a Windows console), and a write
//   into a folder first removes the temporary files there of processes that no longer exist.
#pragma once

#include <filesystem>
#include <string>

namespace kelva::platform {

// ".<target file name>.tmp-<this process id>-<unique id>" beside `target`.
std::filesystem::path temporary_name(const std::filesystem::path& target);

// Removes the files in `folder` named as temporary_name names them whose process no longer runs.
// Best effort: what cannot be listed or removed stays.
void sweep_stale_temporaries(const std::filesystem::path& folder);

// A temporary file without a name in `folder`, open for writing. Empty when the system or the
// file system does not offer one (the caller then uses a named one).
class UnnamedFile {
  public:
    static UnnamedFile create(const std::filesystem::path& folder);
    UnnamedFile() = default;
    ~UnnamedFile();
    UnnamedFile(UnnamedFile&& o) noexcept;
    UnnamedFile& operator=(UnnamedFile&& o) noexcept;

    explicit operator bool() const { return fd_ >= 0; }
    // A path that opens the file (for writers that take a path).
    std::string path() const;
    // Gives the file the permission bits `mode`, pushes it to the disk and links it into the
    // folder under `name`. Throws std::system_error when linking fails.
    void link_as(const std::filesystem::path& name, unsigned mode, bool set_mode);

  private:
    int fd_ = -1;
};

// While it lives, `path` is removed if the process is interrupted.
class InterruptCleanup {
  public:
    explicit InterruptCleanup(const std::filesystem::path& path);
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  private:
    int slot_ = -1;
};

// Tests: false makes UnnamedFile::create always fail, so the named path is taken.
void allow_unnamed_temporaries(bool allow);

}  // namespace kelva::platform
