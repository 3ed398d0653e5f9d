// What the profile's path may be used for, decided without opening anything that could block
// or replacing anything but a regular file. QSettings opens the file it is given for reading
// (a FIFO blocks that open until a writer comes) and writes through a temporary file renamed
// over the end of any symbolic link (as root, over a device node): both are asked here first.
#pragma once

#include <string>

// A regular file, or a symbolic link to one: the profile may be read. Anything else (absent, a
// FIFO, a device, a folder) is read as if absent.
bool ProfileReadable(const std::string& path);

// Absent (and not a link to nowhere), a regular file, or a symbolic link to a regular file: the
// profile may be written, through a temporary file renamed over that regular file. Anything
// else is refused and left as it is.
bool ProfileWritable(const std::string& path);
