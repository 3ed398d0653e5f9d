// An image file that passes every call on to another (a real one from OpenImageFile) and lets
// a test act around its writes: run something in between (another writer, a truncation), fail
// a write or a flush, or end the process. It logs the calls in order as letters: L lock,
// U unlock, R read, W write, C commit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ImageFile.h"

namespace hooked {

struct Hooks {
    // Before write number call (from 0); false fails it with nothing written.
    std::function<bool(int call)> beforeWrite;
    // After write number call went through.
    std::function<void(int call)> afterWrite;
    // Before the flush; false fails it.
    std::function<bool()> beforeCommit;
};

class CHookedImage final : public CImageFile {
public:
    CHookedImage(std::unique_ptr<CImageFile> inner, std::shared_ptr<Hooks> hooks,
                 std::shared_ptr<std::string> log)
        : m_inner(std::move(inner)), m_hooks(std::move(hooks)), m_log(std::move(log)) {}

    std::int64_t Size() override { return m_inner->Size(); }
    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        Log('R');
        return m_inner->ReadAt(offset, buffer, size, got);
    }
    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        const int call = m_writes++;
        if (m_hooks->beforeWrite && !m_hooks->beforeWrite(call)) return false;
        Log('W');
        if (!m_inner->WriteAt(offset, buffer, size)) return false;
        if (m_hooks->afterWrite) m_hooks->afterWrite(call);
        return true;
    }
    bool Commit() override {
        if (m_hooks->beforeCommit && !m_hooks->beforeCommit()) return false;
        Log('C');
        return m_inner->Commit();
    }
    LockStatus LockForWrite(int timeoutMs) override {
        const LockStatus status = m_inner->LockForWrite(timeoutMs);
        if (status == LockStatus::Locked) Log('L');
        return status;
    }
    void Unlock() override {
        Log('U');
        m_inner->Unlock();
    }
    int LastOsError() const override { return m_inner->LastOsError(); }
    bool StillAt(const std::string& path) override { return m_inner->StillAt(path); }

private:
    void Log(char c) {
        if (m_log) *m_log += c;
    }

    std::unique_ptr<CImageFile> m_inner;
    std::shared_ptr<Hooks> m_hooks;
    std::shared_ptr<std::string> m_log;
    int m_writes = 0;
};

// An opener for CBootHeader::SetOpener that hooks every file it opens.
inline auto Opener(std::shared_ptr<Hooks> hooks, std::shared_ptr<std::string> log = nullptr) {
    return [hooks, log](const std::string& path, bool readOnly) -> std::unique_ptr<CImageFile> {
        std::unique_ptr<CImageFile> inner = OpenImageFile(path, readOnly);
        if (!inner) return nullptr;
        return std::make_unique<CHookedImage>(std::move(inner), hooks, log);
    };
}

}  // namespace hooked
