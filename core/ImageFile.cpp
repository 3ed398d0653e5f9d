/*
 * Reads and writes disc image files in place at explicit offsets, with one class for Windows and
 * one for POSIX behind the same interface. OpenImageFile checks that the path is a regular file
 * and hands the open handle to an object that closes it on destruction. A safe edit takes a fixed
 * order of calls: LockForWrite, ReadAt, WriteAt, Commit, Unlock. Writes that would end past the
 * current end of the file are refused. Failing calls leave their OS error in m_lastError, which
 * later successes do not clear, so it means something just after a failure.
 */
#include "ImageFile.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// How often a lock held by another program is tried again while waiting for it.
constexpr std::chrono::milliseconds kLockPoll{20};

// Polls tryLock until it stops saying "busy" or timeoutMs have passed.
template <typename TryLock>
LockStatus WaitForLock(int timeoutMs, TryLock tryLock) {
    // A negative timeout counts as 0, which still allows one try. The steady clock keeps the wait
    // right when the system time is changed.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        bool busy = false;
        const LockStatus status = tryLock(busy);
        if (!busy) return status;
        const auto now = std::chrono::steady_clock::now();
        // Checked after a try, so the last one falls at the deadline. With 50 ms and a lock that
        // stays held, tries come at about 0, 20, 40 and 50 ms, the last sleep being cut to 10.
        if (now >= deadline) return LockStatus::Busy;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kLockPoll, deadline - now));
    }
}

#ifdef _WIN32

// LockFileEx locks are mandatory: a lock on the image's bytes would fail other programs'
// reads. Every Vantor process locks this one byte far past any image's end instead.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFEu;
// Together the halves give offset 0x7FFFFFFFFFFFFFFE, one below the largest signed 64-bit value.
// All processes must use the same byte, or their locks would not exclude each other.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFFu;

// Reads and writes at most this much per call (the APIs count in DWORDs).
constexpr std::size_t kMaxChunk = 1u << 30;

// Splits an offset into the two halves the API takes: 0x100000010 becomes Offset 0x10 and
// OffsetHigh 1. Passing it with the call makes the position independent of the handle's file
// pointer.
OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = DWORD(std::uint64_t(offset) & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
    return ov;
}

// Owns the handle, so copying is disabled: two owners would close it twice.
class CWin32ImageFile final : public CImageFile {
public:
    CWin32ImageFile(HANDLE handle, bool readOnly) : m_handle(handle), m_readOnly(readOnly) {}
    ~CWin32ImageFile() override {
        // Must come before CloseHandle, while the handle is still valid; it does nothing when no
        // lock is held.
        Unlock();
        CloseHandle(m_handle);
    }
    CWin32ImageFile(const CWin32ImageFile&) = delete;
    CWin32ImageFile& operator=(const CWin32ImageFile&) = delete;

    std::int64_t Size() override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(m_handle, &size)) return Fail(), -1;
        return std::int64_t(size.QuadPart);
    }

    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        got = 0;
        if (offset < 0) return m_lastError = ERROR_NEGATIVE_SEEK, ReadStatus::Error;
        // Loops because one call takes at most kMaxChunk and may return less than asked. A read
        // that reaches the end leaves got below size and is still Ok.
        while (got < size) {
            OVERLAPPED ov = At(offset + std::int64_t(got));
            DWORD n = 0;
            if (!ReadFile(m_handle, buffer + got, DWORD(std::min(size - got, kMaxChunk)), &n,
                          &ov)) {
                // With an explicit offset, reading at or past the end is reported as this error;
                // here it is simply the end.
                if (GetLastError() == ERROR_HANDLE_EOF) break;
                Fail();
                return ReadStatus::Error;
            }
            if (n == 0) break;
            got += n;
        }
        return ReadStatus::Ok;
    }

    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        if (m_readOnly) return m_lastError = ERROR_ACCESS_DENIED, false;
        if (offset < 0) return m_lastError = ERROR_NEGATIVE_SEEK, false;
        // Never past the end as the file is now: a file cut short must not grow back.
        const std::int64_t end = Size();
        // Size() has already recorded the error.
        if (end < 0) return false;
        // Error 0 tells this refusal from an OS failure. In a file of 1000 bytes, 100 bytes at 900
        // end exactly at the end and pass, while 101 are refused.
        if (offset + std::int64_t(size) > end) return m_lastError = 0, false;
        std::size_t done = 0;
        while (done < size) {
            OVERLAPPED ov = At(offset + std::int64_t(done));
            DWORD n = 0;
            if (!WriteFile(m_handle, buffer + done, DWORD(std::min(size - done, kMaxChunk)), &n,
                           &ov))
                return Fail(), false;
            // A write that takes nothing would otherwise repeat forever.
            if (n == 0) return m_lastError = ERROR_WRITE_FAULT, false;
            done += n;
        }
        return true;
    }

    bool Commit() override {
        // Nothing can have been written through a read-only object, so there is nothing to flush.
        if (m_readOnly) return true;
        if (!FlushFileBuffers(m_handle)) return Fail(), false;
        return true;
    }

    LockStatus LockForWrite(int timeoutMs) override {
        // Locks are not counted: a second call succeeds at once, and a single Unlock releases the
        // lock.
        if (m_locked) return LockStatus::Locked;
        const LockStatus status = WaitForLock(timeoutMs, [this](bool& busy) {
            OVERLAPPED ov{};
            ov.Offset = kLockOffsetLow;
            ov.OffsetHigh = kLockOffsetHigh;
            // LOCKFILE_FAIL_IMMEDIATELY leaves the waiting to WaitForLock; a blocking call could
            // outlast timeoutMs. The range is one byte long.
            if (LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &ov))
                return LockStatus::Locked;
            Fail();
            // Sorts the errors by what should happen next: held by someone else means try again,
            // no locking on this file system means go on without, and the rest end the attempt.
            switch (m_lastError) {
                case ERROR_LOCK_VIOLATION:
                case ERROR_IO_PENDING:
                    busy = true;
                    return LockStatus::Busy;
                case ERROR_NOT_SUPPORTED:
                case ERROR_INVALID_FUNCTION:
                    return LockStatus::Unsupported;
                default:
                    return LockStatus::Failed;
            }
        });
        m_locked = status == LockStatus::Locked;
        return status;
    }

    void Unlock() override {
        if (!m_locked) return;
        OVERLAPPED ov{};
        ov.Offset = kLockOffsetLow;
        ov.OffsetHigh = kLockOffsetHigh;
        // The range must be exactly the one that was locked, or the call releases nothing.
        UnlockFileEx(m_handle, 0, 1, 0, &ov);
        m_locked = false;
    }

    int LastOsError() const override { return int(m_lastError); }

    bool StillAt(const std::string& path) override {
        // No access asked: only the file's identity is read, whoever holds it open.
        const HANDLE other = CreateFileW(
            Utf8Path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (other == INVALID_HANDLE_VALUE) return Fail(), false;
        BY_HANDLE_FILE_INFORMATION mine{}, theirs{};
        const bool known = GetFileInformationByHandle(m_handle, &mine) &&
                           GetFileInformationByHandle(other, &theirs);
        // Saved before CloseHandle, which may replace the thread's last error.
        if (!known) Fail();
        CloseHandle(other);
        // The volume serial number and the file index together identify a file, whatever its name.
        // When either side cannot be read the answer is false.
        return known && mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
               mine.nFileIndexHigh == theirs.nFileIndexHigh &&
               mine.nFileIndexLow == theirs.nFileIndexLow;
    }

private:
    // To be called right after the failing call, before another API call can change the last
    // error.
    void Fail() { m_lastError = GetLastError(); }

    HANDLE m_handle;
    bool m_readOnly;
    bool m_locked = false;
    DWORD m_lastError = 0;
};

#else

static_assert(sizeof(off_t) >= 8, "image offsets past 4 GB need a 64-bit off_t");

// The POSIX counterpart, with the same rules for ownership, growth and errors. It owns the
// descriptor, hence no copying.
class CPosixImageFile final : public CImageFile {
public:
    CPosixImageFile(int fd, bool readOnly) : m_fd(fd), m_readOnly(readOnly) {}
    ~CPosixImageFile() override {
        Unlock();
        close(m_fd);
    }
    CPosixImageFile(const CPosixImageFile&) = delete;
    CPosixImageFile& operator=(const CPosixImageFile&) = delete;

    std::int64_t Size() override {
        struct stat st {};
        if (fstat(m_fd, &st) != 0) return Fail(), -1;
        return std::int64_t(st.st_size);
    }

    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        got = 0;
        if (offset < 0) return m_lastError = EINVAL, ReadStatus::Error;
        while (got < size) {
            // pread takes the position as an argument and leaves the descriptor's own offset
            // alone.
            const ssize_t n = pread(m_fd, buffer + got, size - got, off_t(offset) + off_t(got));
            // A signal interrupted the call before data arrived; the same range is asked for
            // again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Fail(), ReadStatus::Error;
            if (n == 0) break;
            got += std::size_t(n);
        }
        return ReadStatus::Ok;
    }

    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        if (m_readOnly) return m_lastError = EBADF, false;
        if (offset < 0) return m_lastError = EINVAL, false;
        // Checked on the descriptor right before the write: a file cut short since it was
        // read must not grow back with a hole and our bytes after it.
        const std::int64_t end = Size();
        if (end < 0) return false;
        // The end itself is allowed: offset + size may equal the file size but not pass it. Error
        // 0 marks the refusal.
        if (offset + std::int64_t(size) > end) return m_lastError = 0, false;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(m_fd, buffer + done, size - done, off_t(offset) + off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return Fail(), false;
            // No progress and no errno to report, so EIO stands in and the loop ends.
            if (n == 0) return m_lastError = EIO, false;
            done += std::size_t(n);
        }
        return true;
    }

    bool Commit() override {
        if (m_readOnly) return true;
        for (;;) {
#ifdef __APPLE__
            const int rc = fsync(m_fd);
#else
            // Leaves out metadata such as the modification time, which is not needed to read the
            // data back; WriteAt does not change the file's length.
            const int rc = fdatasync(m_fd);
#endif
            if (rc == 0) return true;
            if (errno != EINTR) return Fail(), false;
        }
    }

    // flock: tied to this open file, so no other close in the process can drop it (as any
    // close drops a classic fcntl lock), and a second open of the same file conflicts with it.
    LockStatus LockForWrite(int timeoutMs) override {
        if (m_locked) return LockStatus::Locked;
        const LockStatus status = WaitForLock(timeoutMs, [this](bool& busy) {
            for (;;) {
                // LOCK_NB returns at once when the lock is held, so the time limit stays with
                // WaitForLock. A signal repeats the try here without counting as busy.
                if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) return LockStatus::Locked;
                if (errno != EINTR) break;
            }
            Fail();
            if (m_lastError == EWOULDBLOCK) {
                busy = true;
                return LockStatus::Busy;
            }
            // The file system offers no flock; callers may go on unlocked, unlike after Failed.
            if (m_lastError == ENOSYS || m_lastError == EOPNOTSUPP) return LockStatus::Unsupported;
            return LockStatus::Failed;
        });
        m_locked = status == LockStatus::Locked;
        return status;
    }

    void Unlock() override {
        if (!m_locked) return;
        flock(m_fd, LOCK_UN);
        m_locked = false;
    }

    int LastOsError() const override {
        return m_lastError;
    }

    bool StillAt(const std::string& path) override {
        struct stat mine {
        }, theirs{};
        if (fstat(m_fd, &mine) != 0 || stat(path.c_str(), &theirs) != 0) return Fail(), false;
        // Device and inode number together identify the file, so another file moved over the name
        // gives false even if its content is the same.
        return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
    }

private:
    void Fail() {
        m_lastError = errno;
    }

    int m_fd;
    bool m_readOnly;
    bool m_locked = false;
    int m_lastError = 0;
};

#endif

}  // namespace

std::unique_ptr<CImageFile> OpenImageFile(const std::string& path, bool readOnly) {
    // A first look by name keeps devices from being opened at all (opening some has effects);
    // the descriptor's own kind decides, as the name may be swapped in between.
    std::error_code ec;
    // The overload with an error code reports trouble through ec instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(Utf8Path(path), ec) || ec) return nullptr;
#ifdef _WIN32
    // Leaving out FILE_SHARE_DELETE keeps others from deleting or renaming the image while it is
    // open. OPEN_EXISTING neither creates nor truncates.
    const HANDLE handle = CreateFileW(
        Utf8Path(path).c_str(), GENERIC_READ | (readOnly ? 0 : GENERIC_WRITE),
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    // Asked of the open handle, not the name. No object owns the handle yet, so a refusal has to
    // close it here.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<CWin32ImageFile>(handle, readOnly);
#else
    // Without O_NONBLOCK, opening a FIFO waits for its other end forever.
    const int flags = (readOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    do {
        // The flags hold neither O_CREAT nor O_TRUNC, so a missing file stays missing and contents
        // stay as they are. O_CLOEXEC keeps the descriptor, and any flock on it, from passing to
        // programs started later.
        fd = open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The current flags are fetched so that clearing O_NONBLOCK, which was needed just for the
    // opening, leaves the others as they are.
    const int mode = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || mode < 0 ||
        fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    // From here the object closes the descriptor.
    return std::make_unique<CPosixImageFile>(fd, readOnly);
#endif
}
