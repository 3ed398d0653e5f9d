#include "ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool ProfileReadable(const std::string& path) {
    if (path.empty()) return false;
    // Decided on the name first, so that a device is never opened at all (opening one can
    // have effects of its own); then on the opened file, which is what a reader would get.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    // Non-blocking: a FIFO put in its place meanwhile cannot hold the dialog's thread.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(fd);
    return regular;
}

bool ProfileWritable(const std::string& path) {
    if (path.empty()) return false;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return errno == ENOENT;
    if (S_ISREG(link.st_mode)) return true;
    if (!S_ISLNK(link.st_mode)) return false;
    // A link is followed only onto a regular file: the rename then replaces that file and
    // leaves the link. Onto a device, FIFO or folder, or nowhere, nothing is written.
    struct stat target {};
    return ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
}
