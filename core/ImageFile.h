// Random access to an image file, behind an interface so that tests can inject failing I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class ReadStatus { Ok, Error };

// How a write lock on an image's file ended.
enum class LockStatus : std::uint8_t {
    Locked,       // held until Unlock or the file is closed
    Busy,         // another program held it for the whole wait
    Unsupported,  // the file system takes no locks: the write goes on unlocked
    Failed,       // the lock call failed for another reason (LastOsError tells)
};

class CImageFile {
public:
    virtual ~CImageFile() = default;
    // Current size in bytes, or -1 when it cannot be told.
    virtual std::int64_t Size() = 0;
    // Reads up to size bytes at offset into buffer; got is what arrived (short at the end).
    virtual ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                              std::size_t& got) = 0;
    // Writes size bytes at offset; true when all of them were taken. A container image may keep
    // them in memory until Commit.
    virtual bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) = 0;
    // Makes every write so far durable before success is reported (fdatasync or
    // FlushFileBuffers; a container writes its new state, then the header that points to it).
    virtual bool Commit() { return true; }
    // An exclusive lock on the file for a read-modify-write, honoured by every Vantor process
    // (advisory on POSIX, LockFileEx on Windows), waited for at most timeoutMs.
    virtual LockStatus LockForWrite(int /*timeoutMs*/) { return LockStatus::Unsupported; }
    virtual void Unlock() {}
    // The OS error (errno, or GetLastError on Windows) of the last call that failed, or 0
    // (also when a write was refused because it would have grown the file).
    virtual int LastOsError() const { return 0; }
    // The image that does the work when this one only passes calls on (a container's track
    // held with its container), so that a caller can reach what the format offers besides.
    virtual CImageFile* Underlying() { return this; }
    // Whether path still names this open file: false once the file was deleted, or another
    // file was moved over its name, since it was opened (our bytes would then reach nobody).
    // Images that are not a file of their own at a path (a container's track, a test's image
    // in memory) keep the default.
    virtual bool StillAt(const std::string& /*path*/) { return true; }
};

// Opens a regular file (never a folder, FIFO or device) for reading, or for reading and
// writing in place (never created, never truncated, never grown: a write that would end past
// the end of the file as it is at that moment is refused). The kind is checked on the open
// descriptor, which is opened without waiting, so a FIFO swapped in under the name is refused
// instead of blocking. Null when that is not possible.
std::unique_ptr<CImageFile> OpenImageFile(const std::string& path, bool readOnly);
