// Random access to an image file, behind an interface so that tests can inject failing I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class ReadStatus { Ok, Error };

class CImageFile {
public:
    virtual ~CImageFile() = default;
    // Current size in bytes, or -1 when it cannot be told.
    virtual std::int64_t Size() = 0;
    // Reads up to size bytes at offset into buffer; got is what arrived (short at the end).
    virtual ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                              std::size_t& got) = 0;
    // Writes size bytes at offset and flushes them; true when all of them reached the file.
    virtual bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) = 0;
};

// Opens a regular file (never a folder, FIFO or device) for reading, or for reading and
// writing in place (never created, never truncated). Null when that is not possible.
std::unique_ptr<CImageFile> OpenImageFile(const std::string& path, bool readOnly);
