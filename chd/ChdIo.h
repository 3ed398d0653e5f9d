// The .chd file itself: positioned reads from several threads, writes, durability, truncation
// and the advisory lock, with the OS error of the last failure.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ImageFile.h"

class CChdIo {
public:
    CChdIo() = default;
    ~CChdIo();
    CChdIo(const CChdIo&) = delete;
    CChdIo& operator=(const CChdIo&) = delete;

    // A regular file only; never created or truncated. The OS error when it fails.
    int Open(const std::string& path, bool readOnly);
    bool ReadOnly() const { return m_readOnly; }
    std::int64_t Size();
    // Exactly size bytes at offset; false when the file ends first or the read fails.
    // Safe to call from several threads at once.
    bool ReadExact(std::int64_t offset, void* buffer, std::size_t size);
    bool Write(std::int64_t offset, const void* buffer, std::size_t size);
    bool Sync();
    bool Truncate(std::int64_t size);
    LockStatus Lock(int timeoutMs);
    void Unlock();
    int LastError() const { return m_lastError.load(); }

    // Test seam: after this many more writes every write, sync and truncation fails, as when
    // the process dies there; the write that reaches the limit lands its first half (nothing
    // when it fits in one 512-byte sector, which storage writes whole). -1: no limit.
    void SetWriteBudget(long writes) { m_budget = writes; }

private:
    void Fail(int error) { m_lastError.store(error); }
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    bool m_readOnly = true;
    bool m_locked = false;
    long m_budget = -1;
    std::atomic<int> m_lastError{0};
};
