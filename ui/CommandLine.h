// The image the desktop program is started with. Standard library only.
#pragma once

#include <string>
#include <vector>

// The file among the program's arguments: the first that is not an option. Options are skipped,
// with the value of those toolkits take one of ("-style fusion", "-platform xcb", ...); a "--"
// makes the next argument the file whatever it begins with. Arguments after the file are
// ignored. Empty when there is none.
std::string FileFromArguments(const std::vector<std::string>& arguments);

// A file named on the command line as a full path: a relative one is taken from folder (the
// current folder), an absolute one stays as it is. UTF-8 in and out.
std::string AbsoluteFrom(const std::string& folder, const std::string& path);

// Both: the image the program opens at start, as a full path; empty when none is named.
std::string ImageFromCommandLine(const std::vector<std::string>& arguments,
                                 const std::string& currentFolder);
