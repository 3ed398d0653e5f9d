/*
 * Gives positioned reads and writes, flushing, truncation and a whole-file lock on a single open
 * file, once for Windows and once for POSIX systems, chosen at compile time. Open has to succeed
 * before the other operations, since they use the handle without checking it. Reads and writes
 * carry their own offset, so no file position is shared between threads. A failing operation
 * stores the OS error for LastError and returns false, -1 or a lock status. Write, Sync and
 * Truncate share the write budget: once it is 0, they fail before reaching the OS.
 */
#include "ChdIo.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Utf8Path.h"

namespace {
constexpr std::size_t kSectorBytes = 512;
}  // namespace

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

CChdIo::~CChdIo() {
    Unlock();
    if (m_handle) CloseHandle(m_handle);
}

// The OS error is returned rather than stored, so a failed open does not change LastError.
// m_handle is set after the type check, so a refused file leaves nothing behind for the destructor
// to close.
int CChdIo::Open(const std::string& path, bool readOnly) {
    m_readOnly = readOnly;
    const std::wstring wide = Utf8Path(path).wstring();
    HANDLE h = CreateFileW(wide.c_str(), readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return int(GetLastError());
    // Pipes and consoles open through the same call but have no size or offsets to work with.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return ERROR_INVALID_FUNCTION;
    }
    m_handle = h;
    return 0;
}

// -1 marks failure, because 0 is the valid size of an empty file.
std::int64_t CChdIo::Size() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_handle, &size)) return Fail(int(GetLastError())), -1;
    return size.QuadPart;
}

bool CChdIo::ReadExact(std::int64_t offset, void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        // On a handle opened without FILE_FLAG_OVERLAPPED the call still waits, but starts at the
        // offset given here. The offset is split into two 32-bit halves: 0x100000010 gives
        // OffsetHigh 1 and Offset 0x10.
        OVERLAPPED at{};
        at.Offset = DWORD(std::uint64_t(offset));
        at.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
        // ReadFile counts in 32 bits, so a larger request goes in pieces of at most 1 GiB instead
        // of having its size cut off by the cast.
        const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(m_handle, p, chunk, &got, &at)) return Fail(int(GetLastError())), false;
        // A zero count would otherwise make the loop spin forever.
        if (got == 0) return Fail(ERROR_HANDLE_EOF), false;
        p += got, offset += got, size -= got;
    }
    return true;
}

bool CChdIo::Write(std::int64_t offset, const void* buffer, std::size_t size) {
    // Tested ahead of the budget, so a refused write does not use any of it up.
    if (m_readOnly) return Fail(ERROR_ACCESS_DENIED), false;
    if (m_budget == 0) return Fail(ERROR_WRITE_FAULT), false;
    // A write within one sector lands whole or not at all; a longer one may tear.
    if (m_budget > 0 && --m_budget == 0) size = size <= kSectorBytes ? 0 : size / 2;
    const auto* p = static_cast<const char*>(buffer);
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = DWORD(std::uint64_t(offset));
        at.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
        const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(m_handle, p, chunk, &put, &at) || put == 0)
            return Fail(int(GetLastError())), false;
        p += put, offset += put, size -= put;
    }
    // With a budget of 1, a 4096-byte write takes the counter to 0, lands 2048 bytes and still
    // reports failure here. A budget of -1 or one with writes left passes.
    return m_budget != 0 || (Fail(ERROR_WRITE_FAULT), false);
}

bool CChdIo::Sync() {
    if (m_budget == 0) return Fail(ERROR_WRITE_FAULT), false;
    return FlushFileBuffers(m_handle) || (Fail(int(GetLastError())), false);
}

// Sets the end of the file by value, without moving a file pointer. It checks the budget but does
// not count against it.
bool CChdIo::Truncate(std::int64_t size) {
    if (m_budget == 0) return Fail(ERROR_WRITE_FAULT), false;
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(m_handle, FileEndOfFileInfo, &info, sizeof(info)) ||
           (Fail(int(GetLastError())), false);
}

// Tries without blocking and sleeps 20 ms between tries, since a blocking lock call would ignore
// the timeout. The deadline is tested after a try, so a timeout of 0 still makes one attempt. Busy
// leaves LastError as it was.
LockStatus CChdIo::Lock(int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        OVERLAPPED at{};
        // The range starts at offset 0 and has the largest possible length, which covers the whole
        // file. Unlock has to name the same range.
        if (LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                       MAXDWORD, &at)) {
            m_locked = true;
            return LockStatus::Locked;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            Fail(int(error));
            return error == ERROR_NOT_SUPPORTED ? LockStatus::Unsupported : LockStatus::Failed;
        }
        if (std::chrono::steady_clock::now() >= until) return LockStatus::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// m_locked makes a second call harmless, which lets the destructor call this whether or not the
// lock was taken.
void CChdIo::Unlock() {
    if (!m_locked) return;
    OVERLAPPED at{};
    UnlockFileEx(m_handle, 0, MAXDWORD, MAXDWORD, &at);
    m_locked = false;
}

#else

CChdIo::~CChdIo() {
    Unlock();
    if (m_fd >= 0) ::close(m_fd);
}

int CChdIo::Open(const std::string& path, bool readOnly) {
    m_readOnly = readOnly;
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just after.
    const int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st {};
    // A directory can be opened for reading too, so the type is checked. Asking the descriptor
    // instead of the path makes sure the answer is about the file that was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    return 0;
}

std::int64_t CChdIo::Size() {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return Fail(errno), -1;
    return std::int64_t(st.st_size);
}

bool CChdIo::ReadExact(std::int64_t offset, void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(m_fd, p, size, off_t(offset));
        // A signal arrived before any data was read; the same range is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(errno), false;
        // The end of the file is not an OS error, so LastError becomes 0 here, which tells a short
        // file from a failed read.
        if (got == 0) return Fail(0), false;
        p += got, offset += got, size -= std::size_t(got);
    }
    return true;
}

bool CChdIo::Write(std::int64_t offset, const void* buffer, std::size_t size) {
    if (m_readOnly) return Fail(EBADF), false;
    if (m_budget == 0) return Fail(EIO), false;
    // A write within one sector lands whole or not at all; a longer one may tear.
    if (m_budget > 0 && --m_budget == 0) size = size <= kSectorBytes ? 0 : size / 2;
    const auto* p = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t put = ::pwrite(m_fd, p, size, off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        // A zero count sets no errno, so EIO stands in for it.
        if (put <= 0) return Fail(put < 0 ? errno : EIO), false;
        p += put, offset += put, size -= std::size_t(put);
    }
    return m_budget != 0 || (Fail(EIO), false);
}

bool CChdIo::Sync() {
    if (m_budget == 0) return Fail(EIO), false;
#ifdef __APPLE__
    if (::fsync(m_fd) != 0) return Fail(errno), false;
#else
    // fdatasync also flushes the metadata needed to read the data back, such as a changed size,
    // but may leave out timestamps.
    if (::fdatasync(m_fd) != 0) return Fail(errno), false;
#endif
    return true;
}

bool CChdIo::Truncate(std::int64_t size) {
    if (m_budget == 0) return Fail(EIO), false;
    // A size beyond the current end extends the file with zeros.
    return ::ftruncate(m_fd, off_t(size)) == 0 || (Fail(errno), false);
}

LockStatus CChdIo::Lock(int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return LockStatus::Locked;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK) {
            Fail(error);
            // These errors mean that locking is not available for this file, so callers can tell
            // that from a real failure.
            return error == ENOLCK || error == EOPNOTSUPP ? LockStatus::Unsupported
                                                         : LockStatus::Failed;
        }
        if (std::chrono::steady_clock::now() >= until) return LockStatus::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CChdIo::Unlock() {
    if (!m_locked) return;
    ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

#endif
