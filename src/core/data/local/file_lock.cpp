#include "core/data/local/file_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qv::db {

#ifdef _WIN32

FileLock::Attempt FileLock::take(const std::filesystem::path& file) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {nullptr, false, Problem::folder, "the lock file is a folder"};
    // Shared for reading and writing: the lock, not the open, is what excludes. The handle is not
    // inherited by child processes.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD e = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    // A lock file this user may only read (made by another user, or marked read-only) locks as well.
    if (e == ERROR_ACCESS_DENIED) {
        h = CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) e = GetLastError();
    }
    if (h == INVALID_HANDLE_VALUE) {
        if (e == ERROR_SHARING_VIOLATION) return {nullptr, true, Problem::none, {}};
        return {nullptr, false, e == ERROR_ACCESS_DENIED ? Problem::notAllowed : Problem::other,
                "CreateFileW failed with " + std::to_string(e)};
    }
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        e = GetLastError();
        CloseHandle(h);
        if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return {nullptr, true, Problem::none, {}};
        return {nullptr, false, Problem::other, "LockFileEx failed with " + std::to_string(e)};
    }
    return {std::unique_ptr<FileLock>(new FileLock(reinterpret_cast<std::intptr_t>(h))), false, Problem::none, {}};
}

FileLock::~FileLock() {
    // Closing the handle releases the lock.
    CloseHandle(reinterpret_cast<HANDLE>(_handle));
}

#else

FileLock::Attempt FileLock::take(const std::filesystem::path& file) {
    // Not inherited by programs this one starts, which would otherwise keep the lock after it ends.
    // Never waits on something that is not a plain file.
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | flags, 0600);
    int e = fd < 0 ? errno : 0;
    // flock needs no writing: a lock file this user may only read (made by another user, or
    // marked read-only) locks as well.
    if (e == EACCES || e == EPERM || e == EROFS) {
        fd = ::open(file.c_str(), O_RDONLY | flags);
        if (fd < 0 && errno != ENOENT) e = errno;
    }
    if (fd < 0) {
        const Problem problem = e == EISDIR ? Problem::folder
                                : e == EACCES || e == EPERM || e == EROFS ? Problem::notAllowed
                                                                          : Problem::other;
        return {nullptr, false, problem, std::string("open: ") + std::strerror(e)};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return {nullptr, false, folder ? Problem::folder : Problem::other, "the lock file is not a plain file"};
    }
    // flock belongs to this open file: a second open in the same process is refused as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return {nullptr, true, Problem::none, {}};
        return {nullptr, false, Problem::other, std::string("flock: ") + std::strerror(e)};
    }
    return {std::unique_ptr<FileLock>(new FileLock(fd)), false, Problem::none, {}};
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    ::close(static_cast<int>(_handle));
}

#endif

}  // namespace qv::db
