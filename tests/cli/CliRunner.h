// Runs the built vantor-cli as a child process and collects what it printed.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace clitest {

struct RunResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of its own per test, readable by everyone so that an unprivileged child can
// reach the images in it.
class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp: a random name, created only when it is new.
        std::random_device rd;
        for (int i = 0; i < 100 && m_path.empty(); ++i) {
            const auto p = std::filesystem::temp_directory_path() /
                           ("vantor-cli-test-" + std::to_string(rd()));
            if (std::filesystem::create_directory(p)) m_path = p.u8string();
        }
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantor-cli-test-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data())) m_path = buf.data();
        ::chmod(m_path.c_str(), 0755);
#endif
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

#ifdef _WIN32
inline std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// Whether an argument reaches the program byte for byte: always on POSIX; on Windows only
// valid UTF-8 (the command line is UTF-16).
inline bool PassesAsIs(const std::string& arg) {
    return arg.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, arg.data(),
                                              int(arg.size()), nullptr, 0) > 0;
}

// One argument quoted the way the C runtime's command-line parser splits it again.
inline std::wstring QuoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

// The program's full name, taken before any test changes the current folder (a name
// without a drive belongs to the drive of the current folder).
inline const std::wstring kCliExe =
    std::filesystem::absolute(std::filesystem::u8path(VANTOR_CLI_PATH)).wstring();

// args excludes the program name; they are UTF-8. Windows has no "nobody" user to drop to:
// asUnprivileged is ignored, and tests of refused writes check whether the system refuses
// them for this user (see WriteRefused).
inline RunResult RunCli(const std::vector<std::string>& args, bool asUnprivileged = false) {
    (void)asUnprivileged;
    TempDir io;
    RunResult result;
    std::wstring line = QuoteArgument(kCliExe);
    for (const std::string& a : args) line += L" " + QuoteArgument(Widen(a));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto create = [&](const std::string& name) {
        return CreateFileW(Widen(io / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE out = create("stdout");
    const HANDLE err = create("stderr");
    const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(kCliExe.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = int(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (HANDLE h : {out, err, in})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!started) return result;
    result.out = ReadText(io / "stdout");
    result.err = ReadText(io / "stderr");
    return result;
}
#else
inline bool PassesAsIs(const std::string&) {
    return true;
}

// args excludes the program name. With asUnprivileged, a child started by root drops to
// the "nobody" user first, so that file permissions apply to it as they would to a user.
// That user may not reach the build folder (a checkout under /root is mode 700), so it runs
// a copy of the program from a folder of its own.
inline RunResult RunCli(const std::vector<std::string>& args, bool asUnprivileged = false) {
    TempDir io;
    const std::string outPath = io / "stdout";
    const std::string errPath = io / "stderr";
    const bool dropRights = asUnprivileged && ::geteuid() == 0;
    std::optional<TempDir> bin;
    std::string program = VANTOR_CLI_PATH;
    if (dropRights) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const std::string copy = bin.emplace() / "vantor-cli";
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing, ec);
        fs::permissions(copy,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
        program = copy;
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    RunResult result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        if (dropRights) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) return result;
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}

#endif

// Makes a file read-only for its owner (and, on POSIX, for everyone) or writable again.
inline bool SetReadOnly(const std::string& path, bool readOnly) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(fs::u8path(path),
                    readOnly
                        ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                        : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read,
                    ec);
    return !ec;
}

// Whether the system refuses the child's writes to a read-only file. On POSIX the child
// drops to an ordinary user; on Windows it runs as this user, and Wine run as root lets it write.
inline bool WriteRefused(const std::string& path) {
#ifdef _WIN32
    std::fstream probe(std::filesystem::u8path(path),
                       std::ios::binary | std::ios::in | std::ios::out);
    return !probe.is_open();
#else
    (void)path;
    return true;
#endif
}

// A file in a folder as the program names it: joined with the system's separator ("\\" on
// Windows).
inline std::string Joined(const std::string& folder, const std::string& name) {
    return (std::filesystem::u8path(folder) / std::filesystem::u8path(name)).u8string();
}

// Changes the current folder for the scope and returns to the old one afterwards.
class InFolder {
public:
    explicit InFolder(const std::string& path) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(std::filesystem::u8path(path));
    }
    ~InFolder() {
        std::error_code ec;
        std::filesystem::current_path(m_old, ec);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path m_old;
};

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
    const std::string s = ReadText(path);
    return std::vector<unsigned char>(s.begin(), s.end());
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace clitest
