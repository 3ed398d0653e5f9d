// The progress line of vantor-cli: on a terminal for large images and for batches, erased when
// done; nothing of it when standard error is not a terminal or with --quiet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Batch.h"
#include "CliRunner.h"
#include "SampleHeader.h"

using namespace clitest;

namespace {

// ---- the line's text ----

struct TextCase {
    const char* name;
    std::size_t images, finished, shownImage;
    std::int64_t done, total;
    double seconds;
    const char* text;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressLineText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ProgressLineText, SaysWhatIsKnown) {
    const TextCase& c = GetParam();
    EXPECT_EQ(ProgressText(c.images, c.finished, c.shownImage, c.done, c.total, c.seconds), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ProgressLineText,
    ::testing::Values(TextCase{"JustStarted", 1, 0, 1, 0, 1'000'000'000, 0.0, "Searching: 0%"},
                      TextCase{"TooEarlyForARate", 1, 0, 1, 10'000'000, 1'000'000'000, 0.1,
                               "Searching: 1%"},
                      TextCase{"RateAndTimeLeft", 1, 0, 1, 500'000'000, 1'000'000'000, 2.0,
                               "Searching: 50%, 250.0 MB/s, 0:02 left"},
                      TextCase{"MinutesLeft", 1, 0, 1, 100'000'000, 10'000'000'000, 10.0,
                               "Searching: 1%, 10.0 MB/s, 16:30 left"},
                      TextCase{"HoursLeft", 1, 0, 1, 1'000'000, 10'000'000'000, 1.0,
                               "Searching: 0%, 1.0 MB/s, 2:46:39 left"},
                      TextCase{"WhichImageOfSeveral", 3, 1, 2, 750'000'000, 1'000'000'000, 3.0,
                               "Image 2 of 3: 75%, 250.0 MB/s, 0:01 left"},
                      TextCase{"NeverPastAHundred", 2, 0, 1, 1'200, 1'000, 1.0,
                               "Image 1 of 2: 100%, 0.0 MB/s, 0:00 left"},
                      TextCase{"ManySmallImages", 200, 57, 0, 0, 0, 0.0, "57 of 200 images done"},
                      TextCase{"AFewSmallImagesSayNothing", 4, 1, 0, 0, 0, 0.0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- under a terminal ----

struct TerminalRun {
    int exitCode = -1;
    std::string out;  // standard output, a file
    std::string tty;  // what reached the terminal that was standard error
};

// A chroot or container without /dev/pts offers no pseudo-terminal; the terminal tests then
// have nothing to run on.
bool PseudoTerminalAvailable() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return false;
    bool ok = ::grantpt(master) == 0 && ::unlockpt(master) == 0;
    if (ok) {
        const char* name = ::ptsname(master);
        const int slave = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
        ok = slave >= 0;
        if (ok) ::close(slave);
    }
    ::close(master);
    return ok;
}

// Runs vantor-cli with standard error on a pseudo-terminal and standard output in a file.
TerminalRun RunOnTerminal(const std::vector<std::string>& args) {
    TerminalRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
    const std::string slaveName = ::ptsname(master);
    TempDir io;
    const std::string outPath = io / "stdout";
    std::vector<std::string> all{VANTOR_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (slave < 0 || out < 0 || ::dup2(out, 1) < 0 || ::dup2(slave, 2) < 0) ::_exit(126);
        ::close(master);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) {
        ::close(master);
        return run;
    }
    // Read the terminal while the child runs, so that it never blocks on a full one.
    int status = 0;
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                run.tty.append(buf, std::size_t(n));
                continue;
            }
            if (exited) break;  // EIO: the child's side is closed
        } else if (exited) {
            break;
        }
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    ::close(master);
    if (exited && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.out = ReadText(outPath);
    return run;
}

// What a terminal shows at the end: each carriage return goes back to the line's start.
std::string VisibleLine(const std::string& tty) {
    std::string line;
    std::size_t col = 0;
    for (const char c : tty) {
        if (c == '\r') {
            col = 0;
            continue;
        }
        if (c == '\n') {
            line.clear();
            col = 0;
            continue;
        }
        if (col < line.size())
            line[col] = c;
        else
            line += c;
        ++col;
    }
    return line;
}

constexpr std::int64_t kBigSize = std::int64_t(300) << 20;      // over 256 MiB
constexpr std::int64_t kBigHeaderAt = std::int64_t(200) << 20;  // found by the middle pass

void MakeSparse(const std::string& path, std::int64_t size, std::int64_t headerAt) {
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.seekp(headerAt);
        const std::string header = testsupport::SampleHeaderString(
            testsupport::Padding::Zeros, {{0x20, 16, "1C9F GD-ROM1/1  "}});
        f.write(header.data(), std::streamsize(header.size()));
    }
    std::filesystem::resize_file(path, std::uintmax_t(size));
}

enum class Images { Big, BigQuiet, Small, BigAndSmall, SixSmall, SixSmallQuiet };

struct TerminalCase {
    const char* name;
    const char* command;
    Images images;
    const char* shows;  // in the terminal's bytes (nullptr: nothing at all reaches it)
    int exitCode;
};
void PrintTo(const TerminalCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressOnTerminal : public ::testing::TestWithParam<TerminalCase> {};

// Standard output is byte for byte the same with and without a terminal; the terminal gets
// only the progress line, erased at the end; without a terminal standard error stays empty.
TEST_P(ProgressOnTerminal, LineOnlyOnATerminalAndErasedWhenDone) {
    if (!PseudoTerminalAvailable())
        GTEST_SKIP() << "no pseudo-terminal can be opened here (is /dev/pts mounted?)";
    const TerminalCase& c = GetParam();
    TempDir dir;
    const std::string big = dir / "big.img";
    MakeSparse(big, kBigSize, kBigHeaderAt);
    std::vector<std::string> args{c.command};
    auto small = [&](int i) {
        const std::string path = dir / ("small" + std::to_string(i) + ".img");
        MakeSparse(path, 8192, 1024);
        args.push_back(path);
    };
    switch (c.images) {
        case Images::BigQuiet:
            args.push_back("--quiet");
            [[fallthrough]];
        case Images::Big:
            args.push_back(big);
            break;
        case Images::Small:
            small(0);
            break;
        case Images::BigAndSmall:
            args.push_back(big);
            small(0);
            break;
        case Images::SixSmallQuiet:
            args.push_back("--quiet");
            [[fallthrough]];
        case Images::SixSmall:
            for (int i = 0; i < 6; ++i) small(i);
            break;
    }

    const RunResult plain = RunCli(args);
    const TerminalRun terminal = RunOnTerminal(args);
    EXPECT_EQ(plain.exitCode, c.exitCode) << plain.err;
    EXPECT_EQ(terminal.exitCode, c.exitCode);
    EXPECT_EQ(terminal.out, plain.out);
    ASSERT_FALSE(plain.out.empty());

    // Without a terminal, standard error holds the summary of a batch and nothing more.
    const bool batch = c.images == Images::BigAndSmall || c.images == Images::SixSmall ||
                       c.images == Images::SixSmallQuiet;
    std::string summary;
    if (batch) {
        ASSERT_EQ(plain.err.rfind("vantor-cli: ", 0), 0u) << plain.err;
        EXPECT_EQ(std::count(plain.err.begin(), plain.err.end(), '\n'), 1) << plain.err;
        summary = plain.err.substr(0, plain.err.size() - 1) + "\r\n";  // as the terminal shows it
    } else {
        EXPECT_EQ(plain.err, "");
    }

    if (!c.shows) {
        EXPECT_EQ(terminal.tty, summary);
        return;
    }
    EXPECT_NE(terminal.tty.find(c.shows), std::string::npos) << terminal.tty;
    // The line is drawn over itself and erased: nothing of it is left once it is done.
    const std::string progress = terminal.tty.substr(0, terminal.tty.size() - summary.size());
    EXPECT_EQ(terminal.tty.substr(progress.size()), summary);
    EXPECT_EQ(progress.find('\n'), std::string::npos) << progress;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), '\r');
    const std::string left = VisibleLine(progress);
    EXPECT_EQ(left.find_first_not_of(' '), std::string::npos) << "still on screen: " << left;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ProgressOnTerminal,
    ::testing::Values(
        TerminalCase{"LargeImage", "show", Images::Big, "Searching: ", 0},
        TerminalCase{"LargeImageLocate", "locate", Images::Big, "%", 0},
        TerminalCase{"Quiet", "show", Images::BigQuiet, nullptr, 0},
        TerminalCase{"SmallImage", "show", Images::Small, nullptr, 0},
        TerminalCase{"WhichOfSeveral", "show", Images::BigAndSmall, "Image 1 of 2: ", 0},
        TerminalCase{"ManyImages", "locate", Images::SixSmall, " of 6 images done", 0},
        TerminalCase{"ManyImagesQuiet", "locate", Images::SixSmallQuiet, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
