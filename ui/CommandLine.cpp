#include "CommandLine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Utf8Path.h"

namespace {

// Options of Qt and of the X toolkit conventions that take the next argument as their value.
// Qt's own options never reach Qt (the program hands it its name alone); these are skipped so
// that a desktop's "vantor -style fusion game.cdi" opens the game rather than "fusion".
constexpr const char* kOptionsWithValue[] = {
    "-platform",  "-platformpluginpath", "-platformtheme", "-plugin",  "-qmljsdebugger",
    "-style",     "-stylesheet",         "-session",       "-display", "-geometry",
    "-title",     "-name",               "-visual",        "-ncols",   "-cmap",
    "-font",      "-fn",                 "-bg",            "-background", "-fg",
    "-foreground", "-btn",               "-button",        "-im",      "-inputstyle",
    "-qwindowgeometry", "-qwindowicon",  "-qwindowtitle",
};

bool TakesValue(const std::string& option) {
    // "--style" reads like "-style"; "-style=fusion" carries its value.
    std::string name = option.rfind("--", 0) == 0 ? option.substr(1) : option;
    if (name.find('=') != std::string::npos) return false;
    return std::any_of(std::begin(kOptionsWithValue), std::end(kOptionsWithValue),
                       [&](const char* o) { return name == o; });
}

}  // namespace

std::string FileFromArguments(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--") return i + 1 < arguments.size() ? arguments[i + 1] : std::string();
        if (a.empty()) continue;
        if (a[0] != '-') return a;
        if (TakesValue(a)) ++i;
    }
    return {};
}

std::string ImageFromCommandLine(const std::vector<std::string>& arguments,
                                 const std::string& currentFolder) {
    return AbsoluteFrom(currentFolder, FileFromArguments(arguments));
}

std::string AbsoluteFrom(const std::string& folder, const std::string& path) {
    if (path.empty()) return path;
    const std::filesystem::path p = Utf8Path(path);
    if (p.is_absolute()) return path;
    return (Utf8Path(folder) / p).lexically_normal().u8string();
}
