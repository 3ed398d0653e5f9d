// Image names beyond ASCII and names that look like Windows options: vantor-cli opens,
// changes and reports them on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "SampleHeader.h"

using namespace clitest;

namespace {

constexpr std::size_t kAt = 700;

// An image with a header at kAt whose product ID is T-777 and title OLD.
std::vector<unsigned char> Image() {
    std::vector<unsigned char> bytes(2048);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 13 + 5);
    using testsupport::Padding;
    testsupport::PutField(bytes.data() + kAt, 0x00, 32, testsupport::kSignature, Padding::Zeros);
    testsupport::PutField(bytes.data() + kAt, 0x40, 10, "T-777", Padding::Zeros);
    testsupport::PutField(bytes.data() + kAt, 0x80, 128, "OLD", Padding::Zeros);
    return bytes;
}

// The same name from the root of its drive with forward slashes ("/work/x/a.bin" for
// C:\work\x\a.bin on Windows, the absolute name elsewhere): on Windows CLI11 would take it
// for an option.
std::string FromRootWithSlashes(const std::string& path) {
    std::string s = std::filesystem::u8path(path).lexically_normal().u8string();
#ifdef _WIN32
    if (s.size() > 1 && s[1] == ':') s.erase(0, 2);
    std::replace(s.begin(), s.end(), '\\', '/');
#endif
    return s;
}

// A folder of its own under the current one. Its name from the root means the same file on
// Windows (the current drive) and under Wine (which reads "/..." as a Unix name, and runs
// the tests from the build folder, the same folder seen through drive Z:).
class LocalDir {
public:
    LocalDir() {
        namespace fs = std::filesystem;
        std::random_device rd;
        for (int i = 0; i < 100 && m_path.empty(); ++i) {
            const fs::path p = fs::current_path() / ("names-test-" + std::to_string(rd()));
            if (fs::create_directory(p)) m_path = p.u8string();
        }
    }
    ~LocalDir() {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::u8path(m_path), ec);
    }
    LocalDir(const LocalDir&) = delete;
    LocalDir& operator=(const LocalDir&) = delete;
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct NameCase {
    const char* name;
    std::string file;  // UTF-8
    bool fromRoot;     // passed as "/..." rather than as the full name
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ImageNames, LocateShowAndSetReachTheFile) {
    const NameCase& c = GetParam();
    TempDir temp;
    LocalDir local;
    const std::string path = c.fromRoot ? local / c.file : temp / c.file;
    const auto original = Image();
    WriteBytes(path, original);
    ASSERT_EQ(ReadBytes(path), original);
    const std::string arg = c.fromRoot ? FromRootWithSlashes(path) : path;

    const RunResult located = RunCli({"locate", arg});
    EXPECT_EQ(located.exitCode, 0) << located.err;
    EXPECT_EQ(located.out, std::to_string(kAt) + "\n");

    const RunResult shown = RunCli({"show", "--json", arg});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const auto j = nlohmann::json::parse(shown.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << shown.out;
    EXPECT_EQ(j["product_id"], "T-777");

    const RunResult set = RunCli({"set", arg, "--title", "NEW \xC3\x89"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    auto expected = original;
    const std::string title = "NEW \xC9";  // stored as Latin-1, the rest of the field spaces
    std::fill(expected.begin() + kAt + 0x80, expected.begin() + kAt + 0x80 + 127, ' ');
    std::copy(title.begin(), title.end(), expected.begin() + kAt + 0x80);
    EXPECT_EQ(ReadBytes(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ImageNames,
    ::testing::Values(NameCase{"Latin1Accents", "caf\xC3\xA9 d\xC3\xA9j\xC3\xA0.bin", false},
                      NameCase{"Japanese", "\xE3\x83\x89\xE3\x83\xAA\xE3\x83\xBC\xE3\x83\xA0.cdi",
                               false},
                      NameCase{"Cyrillic", "\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0.iso", false},
                      // Outside the Basic Multilingual Plane: two UTF-16 units on Windows.
                      NameCase{"Emoji", "disc \xF0\x9F\x92\xBF.img", false},
                      NameCase{"PlainFromRoot", "image.bin", true},
                      NameCase{"UnicodeFromRoot", "\xC3\xA9t\xC3\xA9.bin", true}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// A missing image with a Unicode name: the error line names it in UTF-8, exit 3.
TEST(ImageNamesMissing, ErrorNamesTheFileInUtf8) {
    TempDir dir;
    const std::string path = dir / "n\xC3\xBDr.bin";
    const RunResult r = RunCli({"locate", path});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("n\xC3\xBDr.bin"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;
}

}  // namespace
