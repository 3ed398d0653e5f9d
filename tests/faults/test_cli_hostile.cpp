// Hostile command lines for vantor-cli: odd paths, devices and FIFOs behind symlinks, bytes
// that are not UTF-8, values far beyond any field. Each either works or ends with its own
// exit status and one line on standard error, within seconds, and a refused command writes
// nothing anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "SampleHeader.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// The header goes at byte 1000 amid 0x5A filler. The table's titleAt values and the range check in
// the test repeat that offset, so moving the header means changing them all.
Bytes Image() {
    Bytes image(3000, 0x5A);
    const Bytes header = testsupport::SampleHeader(testsupport::Padding::Spaces);
    std::copy(header.begin(), header.end(), image.begin() + 1000);
    return image;
}

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the child process opens it.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

struct CliRun {
    int exitCode = -1;  // -1: killed after the time limit, or ended by a signal
    bool hung = false;
    std::string out, err;
};

// Runs vantor-cli with no standard input; a run that outlives the limit is killed.
CliRun RunCli(const std::vector<std::string>& args, const std::string& scratch) {
    // Output goes to files, not pipes, so a child that prints a lot cannot block on a full pipe
    // while the parent only polls for its end.
    const std::string outPath = scratch + "/.stdout", errPath = scratch + "/.stderr";
    // execv does not search PATH, and SetUp has already changed the working directory, so
    // VANTOR_CLI_PATH has to be absolute.
    std::vector<std::string> all{VANTOR_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, so all must not grow or change from here until
    // execv.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Reading /dev/null gives end of file at once, so a command that reads standard input
        // cannot wait for a terminal.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 here and 127 below match no status in the tables, so a failed start cannot pass as a
        // refusal. _exit skips the exit handlers and buffered output the child copied from the
        // test process.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    CliRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended, with
    // status filled in.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // This wait may block, since SIGKILL cannot be caught. It reaps the child so that no
            // zombie stays behind.
            waitpid(pid, &status, 0);
            run.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Death by a signal leaves WIFEXITED false, so exitCode keeps its -1.
    if (!run.hung && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    auto text = [](const std::string& p) {
        const Bytes b = ReadFile(p);
        return std::string(b.begin(), b.end());
    };
    run.out = text(outPath);
    run.err = text(errPath);
    // The scratch folder is also the one the test snapshots. Left in place, these two files would
    // appear only in the second snapshot and fail the comparison.
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

// Every regular file under dir with its bytes (symlinks are not followed).
std::map<std::string, Bytes> Snapshot(const std::string& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::error_code ec;
        // is_regular_file follows links, so links are dropped first. Otherwise real.bin and
        // link.bin would both count as changed when the image is written through its link. FIFOs
        // are skipped too, as reading one would wait for a writer.
        if (e.is_symlink(ec) || !e.is_regular_file(ec)) continue;
        files[e.path().string()] = ReadFile(e.path().string());
    }
    return files;
}

enum class Outcome { Works, Refused };

// setup is a plain function pointer, so the lambdas cannot capture anything and take the folder as
// their argument. It returns the whole argument list, which RunCli passes on unchanged after the
// program's path.
struct HostileCase {
    const char* name;
    // Prepares the folder and returns the arguments; "IMG" is replaced by the image's path.
    std::vector<std::string> (*setup)(const std::string& dir);
    Outcome outcome;
    int exitCode;          // for Refused
    std::size_t titleAt;   // for Works with a title: where the header's title starts (0: none)
    const char* title;     // the bytes expected there
};

std::string Placed(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    WriteFile(path, Image());
    return path;
}

// In the refused rows, status 2 goes with an argument that is rejected and 3 with a path that
// cannot be used as an image.
const HostileCase kCases[] = {
    {"PathWithSpaces",
     [](const std::string& d) -> std::vector<std::string> {
         return {"set", Placed(d, "my image (1).bin"), "--title", "SPACES"};
     },
     Outcome::Works, 0, 1000 + 0x80, "SPACES"},
    {"PathWithNewline",
     [](const std::string& d) -> std::vector<std::string> {
         return {"set", Placed(d, "two\nlines.bin"), "--title", "NEWLINE"};
     },
     Outcome::Works, 0, 1000 + 0x80, "NEWLINE"},
    {"PathNotUtf8",
     [](const std::string& d) -> std::vector<std::string> {
         // 0xE9 would begin a three-byte UTF-8 sequence, but 0xFF never occurs in UTF-8. A path
         // may hold such bytes, while a title may not (see TitleNotUtf8).
         return {"set", Placed(d, "caf\xE9\xFF.bin"), "--title", "LATIN"};
     },
     Outcome::Works, 0, 1000 + 0x80, "LATIN"},
    {"LeadingDashAfterDoubleDash",
     [](const std::string& d) -> std::vector<std::string> {
         Placed(d, "-image.bin");
         return {"set", "--title", "DASH", "--", d + "/-image.bin"};
     },
     Outcome::Works, 0, 1000 + 0x80, "DASH"},
    {"LeadingDashWithoutDoubleDash",
     [](const std::string& d) -> std::vector<std::string> {
         // The image exists, so status 2 instead of 3 shows that the name was rejected as an
         // argument.
         Placed(d, "-image.bin");
         // Run from inside the folder, so the name really begins with a dash.
         return {"set", "-image.bin", "--title", "DASH"};
     },
     Outcome::Refused, 2, 0, nullptr},
    {"EmptyPath",
     [](const std::string&) -> std::vector<std::string> { return {"set", "", "--title", "X"}; },
     Outcome::Refused, 3, 0, nullptr},
    {"SymlinkToDevZero",
     [](const std::string& d) -> std::vector<std::string> {
         // /dev/zero never reaches an end, so a search that read until end of file would run into
         // RunCli's time limit.
         fs::create_symlink("/dev/zero", d + "/zero.bin");
         return {"set", d + "/zero.bin", "--title", "X"};
     },
     Outcome::Refused, 3, 0, nullptr},
    {"SymlinkToDevZeroLocate",
     [](const std::string& d) -> std::vector<std::string> {
         fs::create_symlink("/dev/zero", d + "/zero.bin");
         return {"locate", d + "/zero.bin"};
     },
     Outcome::Refused, 3, 0, nullptr},
    {"SymlinkToDevNullShow",
     [](const std::string& d) -> std::vector<std::string> {
         fs::create_symlink("/dev/null", d + "/null.bin");
         return {"show", d + "/null.bin"};
     },
     Outcome::Refused, 3, 0, nullptr},
    {"Fifo",
     [](const std::string& d) -> std::vector<std::string> {
         // A plain open of a FIFO for reading waits until someone opens it for writing, and nobody
         // does here.
         mkfifo((d + "/pipe.bin").c_str(), 0644);
         return {"set", d + "/pipe.bin", "--title", "X"};
     },
     Outcome::Refused, 3, 0, nullptr},
    {"SymlinkToFifoLocate",
     [](const std::string& d) -> std::vector<std::string> {
         mkfifo((d + "/pipe").c_str(), 0644);
         fs::create_symlink(d + "/pipe", d + "/pipe.bin");
         return {"locate", d + "/pipe.bin"};
     },
     Outcome::Refused, 3, 0, nullptr},
    {"SymlinkLoop",
     [](const std::string& d) -> std::vector<std::string> {
         // A link may be made before its target exists, so the first one dangles until the second
         // closes the loop.
         fs::create_symlink(d + "/b.bin", d + "/a.bin");
         fs::create_symlink(d + "/a.bin", d + "/b.bin");
         return {"set", d + "/a.bin", "--title", "X"};
     },
     Outcome::Refused, 3, 0, nullptr},
    {"SymlinkToImageWritesTheImage",
     [](const std::string& d) -> std::vector<std::string> {
         Placed(d, "real.bin");
         fs::create_symlink(d + "/real.bin", d + "/link.bin");
         return {"set", d + "/link.bin", "--title", "LINKED"};
     },
     Outcome::Works, 0, 1000 + 0x80, "LINKED"},
    {"TitleNotUtf8",
     [](const std::string& d) -> std::vector<std::string> {
         return {"set", Placed(d, "image.bin"), "--title", "\xFF\xFE\x80 BAD"};
     },
     Outcome::Refused, 2, 0, nullptr},
    {"TitleWithNewline",
     [](const std::string& d) -> std::vector<std::string> {
         return {"set", Placed(d, "image.bin"), "--title", "A\nB"};
     },
     Outcome::Works, 0, 1000 + 0x80, "A\nB"},
    {"TitleOneOverWidth",
     [](const std::string& d) -> std::vector<std::string> {
         // The title field checked below runs from 0x80 up to but not including 0xFF, which is 127
         // bytes, so 128 is the first length that does not fit.
         return {"set", Placed(d, "image.bin"), "--title", std::string(128, 'T')};
     },
     Outcome::Refused, 2, 0, nullptr},
    {"TitleOf130000Bytes",
     [](const std::string& d) -> std::vector<std::string> {
         // Linux limits a single argument to 131072 bytes with 4 KiB pages, terminator included.
         // 130000 stays below that, so the program itself gets to refuse the value; a longer one
         // would make execv fail and the child exit with 127.
         return {"set", Placed(d, "image.bin"), "--title", std::string(130'000, 'T')};
     },
     Outcome::Refused, 2, 0, nullptr},
    {"ProductIdOverlongWithGoodTitle",
     [](const std::string& d) -> std::vector<std::string> {
         // The title alone would be accepted, so an unchanged image shows that no field is written
         // when another is refused.
         return {"set", Placed(d, "image.bin"), "--title", "OK", "--product-id", std::string(5000, 'P')};
     },
     Outcome::Refused, 2, 0, nullptr},
    {"RegionsNotUtf8",
     [](const std::string& d) -> std::vector<std::string> {
         // 0xC3 begins a two-byte UTF-8 sequence that the end of the value cuts short.
         return {"set", Placed(d, "image.bin"), "--regions", "J\xC3"};
     },
     Outcome::Refused, 2, 0, nullptr},
    {"PeripheralNameOverlong",
     [](const std::string& d) -> std::vector<std::string> {
         return {"set", Placed(d, "image.bin"), "--on", std::string(100'000, 'm')};
     },
     Outcome::Refused, 2, 0, nullptr},
    // A disc set whose boot track is its own index, or lies outside its folder: the index
    // would be written as if it were the track.
    {"CueNamesItself",
     [](const std::string& d) -> std::vector<std::string> {
         // The signature and the spaces after it put header-like bytes in the index itself, so a
         // search that took the index for its track would have something to find.
         const std::string text = "REM " + testsupport::kSignature + std::string(224, ' ') +
                                  "\nFILE \"self.cue\" BINARY\n  TRACK 01 MODE1/2048\n"
                                  "    INDEX 01 00:00:00\n" + std::string(2048, ' ');
         WriteFile(d + "/self.cue", Bytes(text.begin(), text.end()));
         return {"set", d + "/self.cue", "--title", "X"};
     },
     Outcome::Refused, 3, 0, nullptr},
    {"GdiNamesItselfThroughDot",
     [](const std::string& d) -> std::vector<std::string> {
         // "./self.gdi" and "self.gdi" differ as text but name one file, so comparing the names as
         // written would not catch this.
         const std::string text = "1\n1 0 4 2048 ./self.gdi 0\n" + testsupport::kSignature + std::string(4096, ' ');
         WriteFile(d + "/self.gdi", Bytes(text.begin(), text.end()));
         return {"set", d + "/self.gdi", "--title", "X"};
     },
     Outcome::Refused, 3, 0, nullptr},
    {"CueTrackOutsideItsFolder",
     [](const std::string& d) -> std::vector<std::string> {
         // outside.bin is a valid image, so the refusal has to come from where the track lies, not
         // from what it holds.
         Placed(d, "outside.bin");
         fs::create_directory(d + "/sets");
         const std::string text =
             "FILE \"../outside.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
         WriteFile(d + "/sets/game.cue", Bytes(text.begin(), text.end()));
         return {"set", d + "/sets/game.cue", "--title", "X"};
     },
     Outcome::Refused, 3, 0, nullptr},
    {"OptionNameNotUtf8",
     [](const std::string& d) -> std::vector<std::string> {
         return {"set", Placed(d, "image.bin"), "--t\xFFitle", "X"};
     },
     Outcome::Refused, 2, 0, nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HostileCase; without it, failures would print the struct's raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileCommandLines : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the name has to be a writable array.
        char name[] = "/tmp/vantor-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
        m_cwd = fs::current_path();
        fs::current_path(m_dir);  // relative names land in the folder
    }
    void TearDown() override {
        // Leave the folder before deleting it, or the next test would start in a directory that no
        // longer exists.
        fs::current_path(m_cwd);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string m_dir;
    fs::path m_cwd;
};

TEST_P(HostileCommandLines, WorksOrRefusesCleanlyAndARefusalWritesNothing) {
    const HostileCase& c = GetParam();
    const std::vector<std::string> args = c.setup(m_dir);
    // Taken after setup, so the files it made count as the starting state.
    const auto before = Snapshot(m_dir);
    const CliRun run = RunCli(args, m_dir);
    // A hang also leaves exitCode at -1, so it is checked first to be reported under its own
    // label.
    ASSERT_FALSE(run.hung) << "[hang] vantor-cli did not finish";
    ASSERT_NE(run.exitCode, -1) << "[crash] vantor-cli ended by a signal";
    const auto after = Snapshot(m_dir);

    if (c.outcome == Outcome::Refused) {
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // One line, whatever bytes the path or value held.
        ASSERT_FALSE(run.err.empty());
        // The first newline must also be the last character: "abc\n" passes with 3 == 3, "a\nb\n"
        // fails with 1 against 3. Empty text would pass, as npos equals size() - 1 wrapped around,
        // hence the check before it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        // The maps compare names as well as bytes, so a regular file that was added or removed
        // fails here too.
        EXPECT_EQ(after, before) << "[silent] a refused command changed a file";
        return;
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(after.size(), before.size());
    // Exactly one file changed, and only inside its title field.
    int changed = 0;
    for (const auto& [path, bytes] : after) {
        // at() throws for a path that was not there before, so a renamed file fails the test even
        // though the counts match.
        const Bytes& old = before.at(path);
        ASSERT_EQ(bytes.size(), old.size()) << path;
        if (bytes == old) continue;
        ++changed;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != old[i]) {
                // The allowed bytes are 1128 to 1254. Only bytes that differ are looked at, so
                // rewriting a byte with its old value goes unnoticed.
                EXPECT_TRUE(i >= 1000 + 0x80 && i < 1000 + 0xFF) << "[outside-header] " << path << " byte " << i;
            }
        const std::string title(c.title);
        // For "SPACES" this compares bytes 1128 to 1133; the padding after the title is not
        // compared.
        EXPECT_EQ(std::string(bytes.begin() + std::ptrdiff_t(c.titleAt),
                              bytes.begin() + std::ptrdiff_t(c.titleAt + title.size())),
                  title);
    }
    // Without this, a run that reported success but wrote nothing would pass, since the loop skips
    // unchanged files.
    EXPECT_EQ(changed, 1);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique
// within the table.
INSTANTIATE_TEST_SUITE_P(Table, HostileCommandLines, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A path with a newline: "cannot open PATH" must stay one line.
const HostileCase kControlBytePaths[] = {
    {"MissingPathWithNewline",
     [](const std::string& d) -> std::vector<std::string> {
         // No file is made, so both snapshots are empty and the one-line check on the error text
         // is what matters.
         return {"set", d + "/no\nsuch.bin", "--title", "X"};
     },
     Outcome::Refused, 3, 0, nullptr},
};
INSTANTIATE_TEST_SUITE_P(ControlBytes, HostileCommandLines, ::testing::ValuesIn(kControlBytePaths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
