#include "ImageFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "Utf8Path.h"

namespace {

class CStreamImageFile final : public CImageFile {
public:
    explicit CStreamImageFile(bool readOnly) : m_readOnly(readOnly) {
        // Unbuffered: the locator reads large chunks, and writes must not linger.
        m_file.rdbuf()->pubsetbuf(nullptr, 0);
    }

    bool Open(const std::filesystem::path& path) {
        std::ios::openmode mode = std::ios::binary | std::ios::in;
        if (!m_readOnly) mode |= std::ios::out;  // in|out: must exist, not truncated
        m_file.open(path, mode);
        return m_file.is_open();
    }

    std::int64_t Size() override {
        m_file.clear();
        const auto pos = m_file.rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
        if (pos == std::streampos(std::streamoff(-1))) return -1;
        return static_cast<std::int64_t>(std::streamoff(pos));
    }

    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        got = 0;
        auto* buf = m_file.rdbuf();
        if (buf->pubseekpos(std::streampos(std::streamoff(offset)), std::ios::in) ==
            std::streampos(std::streamoff(-1)))
            return ReadStatus::Error;
        while (got < size) {
            const std::streamsize n = buf->sgetn(reinterpret_cast<char*>(buffer) + got,
                                                 static_cast<std::streamsize>(size - got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A short read is the end of the file unless the file says it is longer.
        if (got < size) {
            const std::int64_t total = Size();
            if (total < 0 || offset + static_cast<std::int64_t>(got) < total)
                return ReadStatus::Error;
        }
        return ReadStatus::Ok;
    }

    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        if (m_readOnly) return false;
        auto* buf = m_file.rdbuf();
        if (buf->pubseekpos(std::streampos(std::streamoff(offset)), std::ios::out) ==
            std::streampos(std::streamoff(-1)))
            return false;
        const std::streamsize n =
            buf->sputn(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(size));
        if (n != static_cast<std::streamsize>(size)) return false;
        return buf->pubsync() == 0;
    }

private:
    std::fstream m_file;
    bool m_readOnly;
};

}  // namespace

std::unique_ptr<CImageFile> OpenImageFile(const std::string& path, bool readOnly) {
    const std::filesystem::path native = Utf8Path(path);
    std::error_code ec;
    // Only regular files: a folder, FIFO or device would block or never end a search.
    if (!std::filesystem::is_regular_file(native, ec) || ec) return nullptr;
    auto file = std::make_unique<CStreamImageFile>(readOnly);
    if (!file->Open(native)) return nullptr;
    return file;
}
