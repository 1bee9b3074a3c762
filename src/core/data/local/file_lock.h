#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qv::db {

// An exclusive lock on a file, held by the operating system for this process and dropped when
// the process ends however it ends (closed, killed, crashed): flock on POSIX, LockFileEx on
// Windows. No Qt here, so the Windows branch is checked from Linux.
class FileLock {
public:
    struct Attempt {
        std::unique_ptr<FileLock> lock;  // held: the lock is ours until it is destroyed
        bool heldElsewhere = false;      // another holder has it
        std::string error;               // neither: why the file could not be locked
    };

    // Creates the file when needed (readable by its user alone) and takes the lock without waiting.
    static Attempt take(const std::filesystem::path& file);

    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    explicit FileLock(std::intptr_t handle) : _handle(handle) {}
    std::intptr_t _handle;
};

}  // namespace qv::db
