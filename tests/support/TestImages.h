// Small helpers shared by the core tests: temporary folders, generated images, and image
// files that record or break their reads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ImageFile.h"
#include "SampleHeader.h"

namespace vt {

namespace fs = std::filesystem;

inline const std::string& kSig = testsupport::kSignature;

// A folder of its own under the system temp folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        const fs::path base = fs::temp_directory_path();
        for (int i = 0; i < 100 && m_path.empty(); ++i) {
            fs::path p = base / ("vantor-test-" + std::to_string(rd()));
            if (fs::create_directory(p)) m_path = p;
        }
        if (m_path.empty()) throw std::runtime_error("no temp folder");
        fs::permissions(m_path, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

struct Piece {
    std::int64_t offset;
    std::string bytes;
};

// A file of size bytes, zeros (sparse where the file system allows) except for the pieces.
inline void MakeImage(const std::string& path, std::int64_t size, const std::vector<Piece>& pieces) {
    { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
    fs::resize_file(path, static_cast<std::uintmax_t>(size));
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const Piece& p : pieces) {
        f.seekp(std::streamoff(p.offset));
        f.write(p.bytes.data(), std::streamsize(p.bytes.size()));
    }
    f.flush();
    if (!f) throw std::runtime_error("cannot build image " + path);
}

inline std::string ReadBytes(const std::string& path, std::int64_t offset, std::size_t n) {
    std::ifstream f(path, std::ios::binary);
    f.seekg(std::streamoff(offset));
    std::string out(n, '\0');
    f.read(out.data(), std::streamsize(n));
    out.resize(static_cast<std::size_t>(f.gcount()));
    return out;
}

inline std::string ReadAll(const std::string& path) {
    return ReadBytes(path, 0, static_cast<std::size_t>(fs::file_size(path)));
}

// A full 256-byte header: the signature, then bytes that differ from offset to offset and are
// never zero, so a shifted or mixed copy shows.
inline std::string HeaderBlock(unsigned char salt = 0) {
    std::string h = testsupport::SampleHeaderString(testsupport::Padding::Zeros);
    for (std::size_t i = kSig.size(); i < h.size(); ++i)
        h[i] = static_cast<char>(1 + (i * 7 + salt) % 254);
    return h;
}

// An image held in memory; a piece list keeps multi-gigabyte images cheap.
class CMemoryImage : public CImageFile {
public:
    CMemoryImage(std::int64_t size, std::vector<Piece> pieces)
        : m_size(size), m_pieces(std::move(pieces)) {}
    std::int64_t Size() override { return m_size; }
    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        got = 0;
        if (offset < 0) return ReadStatus::Error;
        if (offset >= m_size) return ReadStatus::Ok;
        got = static_cast<std::size_t>(std::min<std::int64_t>(std::int64_t(size), m_size - offset));
        std::fill(buffer, buffer + got, 0);
        for (const Piece& p : m_pieces) {
            for (std::size_t i = 0; i < p.bytes.size(); ++i) {
                const std::int64_t at = p.offset + std::int64_t(i);
                if (at >= offset && at < offset + std::int64_t(got))
                    buffer[at - offset] = static_cast<unsigned char>(p.bytes[i]);
            }
        }
        return ReadStatus::Ok;
    }
    bool WriteAt(std::int64_t, const unsigned char*, std::size_t) override { return false; }

private:
    std::int64_t m_size;
    std::vector<Piece> m_pieces;
};

// Passes every call to another image and lets a test watch or break the reads.
class CWatchedImage : public CImageFile {
public:
    struct Read {
        std::int64_t offset;
        std::size_t got;
    };
    // Called after each successful read with its number (from 1) and offset; returning false
    // turns that read into an error.
    using Hook = std::function<bool(int readNumber, std::int64_t offset)>;

    CWatchedImage(std::unique_ptr<CImageFile> inner, std::vector<Read>* log, Hook hook = {})
        : m_inner(std::move(inner)), m_log(log), m_hook(std::move(hook)) {}
    std::int64_t Size() override { return m_inner->Size(); }
    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        const ReadStatus s = m_inner->ReadAt(offset, buffer, size, got);
        if (s != ReadStatus::Ok) return s;
        ++m_reads;
        if (m_log) m_log->push_back({offset, got});
        if (m_hook && !m_hook(m_reads, offset)) return ReadStatus::Error;
        return s;
    }
    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        return m_inner->WriteAt(offset, buffer, size);
    }

private:
    std::unique_ptr<CImageFile> m_inner;
    std::vector<Read>* m_log;
    Hook m_hook;
    int m_reads = 0;
};

}  // namespace vt
