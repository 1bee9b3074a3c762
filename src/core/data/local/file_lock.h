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
    // Why a file could not be locked.
    enum class Problem { none, folder, notAllowed, other };

    struct Attempt {
        std::unique_ptr<FileLock> lock;  // held: the lock is ours until it is destroyed
        bool heldElsewhere = false;      // another holder has it
        Problem problem = Problem::none;  // neither: why the file could not be locked
        std::string error;               // and what the system said, for the log
    };

    // Creates the file when needed (readable by its user alone) and takes the lock without waiting.
    // A file this user may only read serves as well: the lock does not need writing.
    static Attempt take(const std::filesystem::path& file);

    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    explicit FileLock(std::intptr_t handle) : _handle(handle) {}
    std::intptr_t _handle;
};

}  // namespace qv::db
