#include "core/data/local/file_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace qv::db {

#ifdef _WIN32

FileLock::Attempt FileLock::take(const std::filesystem::path& file) {
    // Shared for reading and writing: the lock, not the open, is what excludes. The handle is not
    // inherited by child processes.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return {nullptr, e == ERROR_SHARING_VIOLATION, "CreateFileW failed with " + std::to_string(e)};
    }
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD e = GetLastError();
        CloseHandle(h);
        if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return {nullptr, true, {}};
        return {nullptr, false, "LockFileEx failed with " + std::to_string(e)};
    }
    return {std::unique_ptr<FileLock>(new FileLock(reinterpret_cast<std::intptr_t>(h))), false, {}};
}

FileLock::~FileLock() {
    // Closing the handle releases the lock.
    CloseHandle(reinterpret_cast<HANDLE>(_handle));
}

#else

FileLock::Attempt FileLock::take(const std::filesystem::path& file) {
    // Not inherited by programs this one starts, which would otherwise keep the lock after it ends.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return {nullptr, false, std::string("open: ") + std::strerror(errno)};
    // flock belongs to this open file: a second open in the same process is refused as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return {nullptr, true, {}};
        return {nullptr, false, std::string("flock: ") + std::strerror(e)};
    }
    return {std::unique_ptr<FileLock>(new FileLock(fd)), false, {}};
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    ::close(static_cast<int>(_handle));
}

#endif

}  // namespace qv::db
