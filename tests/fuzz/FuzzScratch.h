// The fuzz targets' scratch file: one per process, removed at exit.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <random>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

namespace fuzzscratch {

struct TempFile {
    std::string path;
    TempFile() {
#ifdef _WIN32
        // Windows has no /tmp: the user's temp folder and a random name.
        std::error_code ec;
        path = (std::filesystem::temp_directory_path(ec) /
                ("vantor-fuzz-" + std::to_string(std::random_device{}())))
                   .string();
        std::ofstream create(path, std::ios::binary);
#else
        char name[] = "/tmp/vantor-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
#endif
    }
    ~TempFile() {
        std::remove(path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

inline const std::string& TempPath() {
    static TempFile file;
    return file.path;
}

}  // namespace fuzzscratch
