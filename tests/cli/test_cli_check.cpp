// check, export-boot and import-boot as a user runs them: exit statuses, one finding per line
// or a JSON object with its findings, and boot sector files that go out and back unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "MediaId.h"
#include "SectorCheck.h"

namespace {

using clitest::RunCli;
using Bytes = std::vector<unsigned char>;

// 64 KiB of plain data: a sound header with its area block at the start, no file system.
Bytes HeaderOnly(const char* mediaId = nullptr) {
    Bytes b(65536, 0);
    testimage::PutHeader(b.data(), "JUE");
    // Without mediaId the ID is worked out from the first 256 bytes, so the header has to be in
    // place first. Passing "0000" plants a wrong one. Four bytes are copied either way, so a given
    // ID needs at least four characters.
    const std::string id = mediaId ? mediaId : ExpectedMediaId(b.data(), 256);
    std::memcpy(b.data() + 0x20, id.data(), 4);
    testimage::PutAreaBlock(b.data() + 0x3700, AreaRegions{true, true, true});
    // From byte 32768 on, where an ISO 9660 volume would have its first descriptor, the bytes run
    // in steps of 13 modulo 256: 0, 13, 26 and so on. That cannot be read as a volume, so check
    // reports the missing file system.
    for (std::size_t i = 32768; i < b.size(); ++i) b[i] = std::uint8_t(i * 13);
    return b;
}

struct Row {
    const char* name;
    std::vector<std::string> args;  // "IMG" stands for the image, "OUT" for a file beside it
    bool header;
    int exit;
    const char* out;  // a piece stdout must hold
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

// The row "missing image" passes OUT, which the test does not create, and the import row offers
// the 64 KiB image itself as the boot sector file.
const Row kRows[] = {
    {"no file system", {"check", "IMG"}, true, 5, "error filesystem boot_track: found "},
    {"no header", {"check", "IMG"}, false, 1, ""},
    {"missing image", {"check", "OUT"}, true, 3, ""},
    {"export", {"export-boot", "IMG", "OUT"}, true, 0, ""},
    {"export with one argument", {"export-boot", "IMG"}, true, 2, ""},
    {"export over the image", {"export-boot", "IMG", "IMG"}, true, 2, ""},
    {"import of a file that is not one", {"import-boot", "IMG", "IMG"}, true, 2, ""},
};

class CheckCommands : public ::testing::TestWithParam<Row> {};

TEST_P(CheckCommands, ExitAndOutputAsDocumented) {
    const Row& row = GetParam();
    clitest::TempDir dir;
    const std::string img = dir / "game.iso", out = dir / "ip.bin";
    Bytes image = HeaderOnly();
    if (!row.header) std::memset(image.data(), 0, 32);
    clitest::WriteBytes(img, image);
    std::vector<std::string> args;
    for (const std::string& a : row.args) args.push_back(a == "IMG" ? img : a == "OUT" ? out : a);
    const clitest::RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, row.exit) << r.err;
    EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
    // Statuses 1 to 3 must come with a message on stderr, 0 and 4 upwards with none: a check that
    // ends with 5 has its findings on stdout and leaves stderr empty.
    EXPECT_EQ(r.exitCode == 0 || r.exitCode >= 4, r.err.empty()) << r.err;
    EXPECT_EQ(clitest::ReadBytes(img), image);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckCommands, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // gtest allows only letters, digits and underscores in names, so "no
                             // file system" becomes no_file_system. Two rows whose names differ
                             // only in other characters would collide.
                             std::string n;
                             for (const char c : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

TEST(CheckCommand, JsonGivesOneObjectWithItsFindings) {
    clitest::TempDir dir;
    const std::string img = dir / "game.iso";
    // The wrong ID adds a warning to the error for the absent file system; the status stays 5, as
    // in the table, where the ID is right.
    clitest::WriteBytes(img, HeaderOnly("0000"));
    const clitest::RunResult r = RunCli({"check", "--json", img});
    EXPECT_EQ(r.exitCode, 5) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["path"], img);
    EXPECT_EQ(j["offset"], 0);
    EXPECT_TRUE(j["boot_file"].is_null());
    ASSERT_EQ(j["findings"].size(), 2u);
    EXPECT_EQ(j["findings"][0]["rule"], "media-id");
    EXPECT_EQ(j["findings"][0]["severity"], "warning");
    EXPECT_EQ(j["findings"][0]["found"], "0000");
    EXPECT_EQ(j["findings"][1]["rule"], "filesystem");
    EXPECT_EQ(j["findings"][1]["severity"], "error");
    ASSERT_EQ(j["copies"].size(), 1u);
    EXPECT_TRUE(j["copies"][0]["boot"]);
}

TEST(BootFileCommands, ExportThenImportLeavesTheImageAsItWas) {
    clitest::TempDir dir;
    const std::string img = dir / "game.iso", file = dir / "ip.bin";
    const Bytes image = HeaderOnly();
    clitest::WriteBytes(img, image);
    ASSERT_EQ(RunCli({"export-boot", img, file}).exitCode, 0);
    const Bytes exported = clitest::ReadBytes(file);
    EXPECT_EQ(exported, Bytes(image.begin(), image.begin() + 32768));
    const clitest::RunResult r = RunCli({"import-boot", img, file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(clitest::ReadBytes(img), image);

    Bytes changed = exported;
    // Byte 0x3000 lies inside the 32768 bytes but outside the header, so this shows that import
    // carries over more than the header fields.
    changed[0x3000] ^= 0xFF;
    clitest::WriteBytes(file, changed);
    ASSERT_EQ(RunCli({"import-boot", img, file}).exitCode, 0);
    Bytes expected = image;
    expected[0x3000] ^= 0xFF;
    EXPECT_EQ(clitest::ReadBytes(img), expected);

    // Wrong size or no signature: refused, the image untouched.
    for (const Bytes& bad : {Bytes(32767, 1), Bytes(32768, 1)}) {
        // The first file is one byte too short; the second has the right size but holds 1 in each
        // byte and so no signature.
        clitest::WriteBytes(file, bad);
        const clitest::RunResult refused = RunCli({"import-boot", img, file});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("not a boot sector file"), std::string::npos) << refused.err;
        EXPECT_EQ(clitest::ReadBytes(img), expected);
    }
}

}  // namespace
