// vantor-cli run as a child process on small images made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "SampleHeader.h"

using namespace clitest;

namespace {

// The expected "1000\n" of locate and the offsets that Patched computes both rest on this value,
// so changing it means changing the literal outputs in the tests as well.
constexpr std::size_t kAt = 1000;  // where the sample images hold their header
// Leaves filler on both sides of the header: 1000 bytes before it and 4096 - 1000 - 256 = 2840
// after it, so a stray write outside the header shows up in whole-image comparisons.
constexpr std::size_t kImageSize = 4096;
// The text is exactly 32 characters, so it fills the 32-byte field at 0x00 with no padding. In
// show's JSON the first 16 bytes come back as hardware_id and the last 16 as vendor_id.
constexpr char kSignature[] = "SEGA SEGAKATANA SEGA ENTERPRISES";

using Header = std::array<unsigned char, 256>;

// Sample fields are padded with zeros, while Field builds the space-padded form the program
// writes. The difference lets a test tell a field that was rewritten with the same text from one
// that was left alone.
void Put(Header& h, std::size_t offset, std::size_t width, const std::string& text) {
    testsupport::PutField(h.data(), offset, width, text, testsupport::Padding::Zeros);
}

// Every field filled; every byte that no option may touch holds a canary value.
Header SampleHeader() {
    // Value-initialised, so a byte that is not set below is zero rather than random, and two calls
    // give equal headers.
    Header h{};
    Put(h, 0x00, 32, kSignature);
    Put(h, 0x20, 4, "1A2B");
    // The canaries lie outside ASCII and differ from one another, so a space, a digit or a shifted
    // neighbour written over one of them cannot go unnoticed. This one sits between the media ID,
    // which ends at 0x23, and the media config at 0x25.
    h[0x24] = 0xC1;
    Put(h, 0x25, 9, "GD-ROM1/1");
    h[0x2E] = 0xC2;
    h[0x2F] = 0xC3;
    Put(h, 0x30, 3, "JUE");
    // Fills the gap after the three region bytes: 0x33 gets 0xC4 and 0x37 gets 0xC8.
    for (std::size_t i = 0x33; i < 0x38; ++i) h[i] = static_cast<unsigned char>(0xC4 + i - 0x33);
    // "8000" sets the top bit of the first digit, which the tests read as mouse on and the other
    // control flags off. Many expected digits further down are worked out from this start value.
    Put(h, 0x38, 4, "8000");
    Put(h, 0x3C, 1, "8");
    // The two digits at 0x3D and 0x3E read in opposite senses: "0" here means vga_box is off,
    // while "0" in the next one means sega_os is on.
    Put(h, 0x3D, 1, "0");
    Put(h, 0x3E, 1, "0");
    h[0x3F] = 0xCA;
    // Bytes after the first zero byte: shown nowhere, kept unless the field itself is set.
    Put(h, 0x40, 10, std::string("T-12345\0Z9", 10));
    Put(h, 0x4A, 6, "V1.000");
    Put(h, 0x50, 8, "19990909");
    // The gap between the release date and the file name: 0x58 gets 0xD0 and 0x5F gets 0xD7.
    for (std::size_t i = 0x58; i < 0x60; ++i) h[i] = static_cast<unsigned char>(0xD0 + i - 0x58);
    Put(h, 0x60, 16, "1ST_READ.BIN");
    Put(h, 0x70, 16, "SEGA ENTERPRISES");
    // The explicit length 16 is needed because a string built from the bare literal would stop at
    // the zero byte. It covers 9 bytes of visible title, the zero and the 6 bytes of "HIDDEN".
    Put(h, 0x80, 127, std::string("CAF\xC9 GAME\0HIDDEN", 16));
    // The title is 127 bytes wide and ends at 0xFE, so this last header byte catches a title
    // written one byte too long.
    h[0xFF] = 0xAB;
    return h;
}

// Filler that never forms the signature, with an "S" right before the header.
std::vector<unsigned char> ImageWith(const Header* header, std::size_t size = kImageSize,
                                     std::size_t at = kAt) {
    std::vector<unsigned char> bytes(size);
    // The cast keeps the low eight bits. As 37 is odd, the pattern runs through all 256 byte
    // values before it repeats, so the filler is neither blank nor uniform.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    if (header) {
        // With "SSEGA..." in the image, a search that drops its partial match at the second "S"
        // without starting again on that same byte would miss the header. The test on at avoids an
        // index below zero when the header opens the image.
        if (at > 0) bytes[at - 1] = 'S';
        // Stops at the end of the image as well as at the end of the header, so a small size gives
        // a header cut short. A size of kAt + 0x90 keeps its first 144 bytes.
        for (std::size_t i = 0; i < 256 && at + i < size; ++i) bytes[at + i] = (*header)[i];
    }
    return bytes;
}

// Raw header bytes, so accented text is given in Latin-1 here and not in the UTF-8 used on the
// command line.
struct Patch {
    std::size_t offset;  // from the header's first byte
    std::string bytes;
};

// A field as vantor-cli writes it: the text padded with spaces.
std::string Field(const std::string& text, std::size_t width) {
    // The width counts bytes, so pass Latin-1 text. For example, "T-1" with width 10 becomes those
    // three characters and seven spaces. A text longer than the width would be cut here, not
    // reported.
    std::string s = text;
    s.resize(width, ' ');
    return s;
}

// Takes the image by value, so the caller's original stays usable as the baseline for later
// checks. Offsets are relative to kAt, and a patch has to end inside the image because nothing
// here checks the bounds.
std::vector<unsigned char> Patched(std::vector<unsigned char> image,
                                   const std::vector<Patch>& patches) {
    for (const Patch& p : patches)
        for (std::size_t i = 0; i < p.bytes.size(); ++i)
            image[kAt + p.offset + i] = static_cast<unsigned char>(p.bytes[i]);
    return image;
}

// A final newline does not add an empty last line: "a\nb\n" gives "a" and "b". Blank lines in the
// middle are kept, and so is a last line without a newline.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// An error is one line on stderr, prefixed with the program's name, and nothing on stdout.
void ExpectOneErrorLine(const RunResult& r, const std::string& mentions) {
    // Suits failures without --json. A failing show --json also prints an error object on stdout,
    // so its test compares the two streams itself.
    EXPECT_EQ(r.out, "");
    // Needed before the newline check: on empty text, find gives npos and size() - 1 wraps round
    // to that same value, so the two would compare equal. A failure here leaves this helper, not
    // the test that called it.
    ASSERT_FALSE(r.err.empty());
    // Searching backwards from position 0 can match at position 0 alone, which makes this a
    // "starts with" test.
    EXPECT_EQ(r.err.rfind("vantor-cli: ", 0), 0u) << r.err;
    // The first newline has to be the last byte, which rules out a second line and a missing line
    // end in one comparison.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(mentions), std::string::npos) << "stderr: " << r.err;
}

// Lets the tables name an image whose path exists only once the test has made its folder. An
// argument is replaced when it equals "IMG" as a whole, so a value that merely contains those
// letters passes through.
std::vector<std::string> With(const std::vector<std::string>& args, const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& a : args) out.push_back(a == "IMG" ? path : a);
    return out;
}

// Parsing does not throw: text that is not JSON comes back as a discarded value, hence the
// is_discarded() checks in the tests. A wrong exit status is recorded but does not stop the
// caller. The ordered type keeps the keys in the order they were printed, which ShowPeripherals
// compares.
nlohmann::ordered_json ShowJson(const std::string& path, bool asUnprivileged = false) {
    const RunResult r = RunCli({"show", "--json", path}, asUnprivileged);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return nlohmann::ordered_json::parse(r.out, nullptr, false);
}

}  // namespace

// ---- commands and exit statuses ----

enum class Kind { Sample, NoHeader, Empty, Missing, Folder };

// One run of the program and what it must leave behind. The rows expect status 1 when no header is
// found, 2 for a bad command line or value, and 3 when the path cannot be used as a file. A row
// with a non-zero status needs mentions to be non-null, since it becomes a std::string.
struct CommandCase {
    const char* name;
    Kind kind;
    std::vector<std::string> args;  // "IMG" stands for the image's path
    int exitCode;
    // Ignored in rows that expect a failure, where stdout has to be empty instead. An empty string
    // is a real expectation: the command succeeds and prints nothing.
    const char* out;       // exact stdout when the command succeeds, or nullptr
    const char* mentions;  // part of the error line when it fails
};
// Names the row in test output instead of dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state: each row builds its own TempDir and image in the test body, so rows can run
// alone or in any order.
class CommandTable : public ::testing::TestWithParam<CommandCase> {};

// The file check applies to successful rows too, which is how SetSameValuesWritesNothing shows
// that setting the present title and a flag that is already on leaves the image as it was.
TEST_P(CommandTable, ExitStatusOutputAndFileUntouched) {
    const CommandCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "image.bin";
    const Header h = SampleHeader();
    std::vector<unsigned char> before;
    // The path gets its content, or its lack of any, before the program runs. For Empty, before
    // stays an empty vector, so a zero-length file is written below; for Missing the path is left
    // absent.
    switch (c.kind) {
        case Kind::Sample:
            before = ImageWith(&h);
            break;
        case Kind::NoHeader:
            before = ImageWith(nullptr);
            break;
        case Kind::Empty:
            break;
        case Kind::Missing:
            break;
        case Kind::Folder:
            // The folder takes the image's own path, so the program is handed a name that exists
            // but is not a file.
            std::filesystem::create_directory(path);
            break;
    }
    // Missing has to stay out of this list, or the file would exist and the row would test
    // something else. Folder stays out because a directory cannot be opened for writing as a file.
    if (c.kind == Kind::Sample || c.kind == Kind::NoHeader || c.kind == Kind::Empty)
        WriteBytes(path, before);

    // Rows without "IMG", such as NoCommand, still get a sample image on disk. The program is not
    // told about it, and it must come through unchanged.
    const RunResult r = RunCli(With(c.args, path));
    EXPECT_EQ(r.exitCode, c.exitCode) << "stdout: " << r.out << "\nstderr: " << r.err;
    if (c.exitCode == 0) {
        EXPECT_EQ(r.err, "");
        if (c.out) {
            EXPECT_EQ(r.out, c.out);
        }
    } else {
        ExpectOneErrorLine(r, c.mentions);
    }
    if (c.kind == Kind::Sample || c.kind == Kind::NoHeader || c.kind == Kind::Empty) {
        EXPECT_EQ(ReadBytes(path), before) << "the image changed";
    }
    // A set that opened its target in a creating mode would leave a new file behind, even if it
    // then reported the error correctly.
    if (c.kind == Kind::Missing) {
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// A run of valid names that the error about an unknown peripheral has to contain. It follows the
// order of the first four flags in ShowPeripherals, so renaming or reordering those breaks this
// check as well.
constexpr char kNames[] = "mouse, keyboard, gun, analog_y2";

// The row names become test names, so they must be unique and use just letters, digits or
// underscores. Some rows fix the order of checks: SetBadValueBeforeMissingFile expects status 2,
// not 3, so a value is judged before the absence of the file matters. SetTooLongWithGoodOthers
// pairs a good title with "V1.0000", which is 7 bytes for a 6-byte field, and expects the title
// not to be written either.
INSTANTIATE_TEST_SUITE_P(
    Cli, CommandTable,
    ::testing::Values(
        CommandCase{"LocateAfterAnS", Kind::Sample, {"locate", "IMG"}, 0, "1000\n", ""},
        CommandCase{
            "LocateNoHeader", Kind::NoHeader, {"locate", "IMG"}, 1, nullptr, "no boot header"},
        CommandCase{
            "LocateEmptyFile", Kind::Empty, {"locate", "IMG"}, 1, nullptr, "no boot header"},
        CommandCase{"LocateMissing", Kind::Missing, {"locate", "IMG"}, 3, nullptr, "no such file"},
        CommandCase{"LocateFolder", Kind::Folder, {"locate", "IMG"}, 3, nullptr, "directory"},
        CommandCase{"ShowNoHeader", Kind::NoHeader, {"show", "IMG"}, 1, nullptr, "no boot header"},
        CommandCase{"SetMissing",
                    Kind::Missing,
                    {"set", "IMG", "--title", "X"},
                    3,
                    nullptr,
                    "no such file"},
        CommandCase{"SetNoHeader",
                    Kind::NoHeader,
                    {"set", "IMG", "--title", "X"},
                    1,
                    nullptr,
                    "no boot header"},
        CommandCase{
            "SetFolder", Kind::Folder, {"set", "IMG", "--title", "X"}, 3, nullptr, "directory"},
        CommandCase{"NoCommand", Kind::Sample, {}, 2, nullptr, "subcommand"},
        CommandCase{"UnknownCommand", Kind::Sample, {"patch", "IMG"}, 2, nullptr, "patch"},
        CommandCase{"LocateWithoutImage", Kind::Sample, {"locate"}, 2, nullptr, "IMAGE"},
        // Several images are fine (see test_cli_sets.cpp); no jobs at all is not.
        CommandCase{
            "LocateNoJobs", Kind::Sample, {"locate", "--jobs", "0", "IMG"}, 2, nullptr, "--jobs"},
        CommandCase{
            "ShowUnknownOption", Kind::Sample, {"show", "IMG", "--xml"}, 2, nullptr, "--xml"},
        CommandCase{"SetNothing", Kind::Sample, {"set", "IMG"}, 2, nullptr, "nothing to change"},
        CommandCase{"DashImageWithoutSeparator", Kind::Sample, {"set", "-image.bin", "--title", "X"}, 2,
                    nullptr, "put -- before an IMAGE"},
        CommandCase{"LongUnknownPeripheralIsCut", Kind::Sample,
                    {"set", "IMG", "--on", std::string(200, 'q')}, 2, nullptr,
                    "\"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq...\""},
        CommandCase{"SetNothingDryRun",
                    Kind::Sample,
                    {"set", "IMG", "--dry-run"},
                    2,
                    nullptr,
                    "nothing to change"},
        CommandCase{"SetOptionWithoutValue",
                    Kind::Sample,
                    {"set", "IMG", "--title"},
                    2,
                    nullptr,
                    "--title"},
        CommandCase{"SetOptionTwice",
                    Kind::Sample,
                    {"set", "IMG", "--title", "A", "--title", "B"},
                    2,
                    nullptr,
                    "--title"},
        CommandCase{"SetHardwareIdIsNoOption",
                    Kind::Sample,
                    {"set", "IMG", "--hardware-id", "X"},
                    2,
                    nullptr,
                    "--hardware-id"},
        CommandCase{"SetUnknownPeripheral",
                    Kind::Sample,
                    {"set", "IMG", "--on", "mouse,joystick"},
                    2,
                    nullptr,
                    kNames},
        CommandCase{"SetUnknownPeripheralOff",
                    Kind::Sample,
                    {"set", "IMG", "--off", "vga"},
                    2,
                    nullptr,
                    "\"vga\""},
        CommandCase{"SetOnAndOff",
                    Kind::Sample,
                    {"set", "IMG", "--on", "gun,mic", "--off", "mic"},
                    2,
                    nullptr,
                    "mic"},
        CommandCase{
            "SetBadRegion", Kind::Sample, {"set", "IMG", "--regions", "JA"}, 2, nullptr, "\"A\""},
        CommandCase{"SetRegionsWithComma",
                    Kind::Sample,
                    {"set", "IMG", "--regions", "J,E"},
                    2,
                    nullptr,
                    "\",\""},
        CommandCase{"SetTooLongWithGoodOthers",
                    Kind::Sample,
                    {"set", "IMG", "--title", "ok", "--version", "V1.0000"},
                    2,
                    nullptr,
                    "6 bytes"},
        CommandCase{"SetBadValueBeforeMissingFile",
                    Kind::Missing,
                    {"set", "IMG", "--media-id", "12345"},
                    2,
                    nullptr,
                    "4 bytes"},
        CommandCase{"SetSameValuesWritesNothing",
                    Kind::Sample,
                    {"set", "IMG", "--title", "CAF\xC3\x89 GAME", "--on", "mouse"},
                    0,
                    "",
                    ""},
        CommandCase{"Version", Kind::Sample, {"--version"}, 0, "vantor-cli 1.1.0\n", ""}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// Looks for words and not for exact text, so the help can be reworded or laid out afresh as long
// as the names stay in it. It has to go to stdout with status 0.
TEST(Cli, HelpListsTheCommandsAndSetOptions) {
    const RunResult top = RunCli({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    for (const char* word : {"locate", "show", "set"})
        EXPECT_NE(top.out.find(word), std::string::npos) << word;
    const RunResult set = RunCli({"set", "--help"});
    EXPECT_EQ(set.exitCode, 0);
    // A new set option should be added here by hand. The last word, sega_os, is a peripheral name
    // and not an option: the help for set has to show the names that --on and --off take.
    for (const char* word : {"--media-id",         "--media-config", "--product-id",
                             "--version",          "--release-date", "--first-read-filename",
                             "--manufacturer",     "--title",        "--control-digits",
                             "--ext-periph-digit", "--video-digit",  "--os-digit",
                             "--regions",          "--on",           "--off",
                             "--area-text",        "--region-free",  "--fix-media-id",
                             "--dry-run",          "sega_os"})
        EXPECT_NE(set.out.find(word), std::string::npos) << word;
}

// ---- widths: counted in Latin-1 bytes, at the limit accepted, one past refused ----

struct WidthCase {
    // Must begin with two dashes, because the name generator of this suite skips two characters
    // without looking at them.
    const char* option;
    std::size_t offset;
    // In header bytes, which is also the number the refusal has to state. A width of 1 is reported
    // in the singular, "1 byte".
    std::size_t width;
};
// Names the row in test output instead of dumping its bytes.
void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.option;
}

class FieldWidth : public ::testing::TestWithParam<WidthCase> {};

// The refused value goes first, so the stored one starts from an image already shown to be
// unchanged.
TEST_P(FieldWidth, FullWidthIsStoredAndOneMoreIsRefused) {
    const WidthCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "image.bin";
    const Header h = SampleHeader();
    const auto original = ImageWith(&h);
    WriteBytes(path, original);

    // "é" is two bytes of UTF-8 but one byte in the header.
    std::string tooLong;
    // The <= makes one character more than fits. For --media-id with width 4 that is 5 characters:
    // 10 bytes as typed, but 5 bytes in the header. A limit counted in UTF-8 bytes would also
    // refuse the 4-character value tried next, so the pair pins down the unit.
    for (std::size_t i = 0; i <= c.width; ++i) tooLong += "\xC3\xA9";
    const RunResult refused = RunCli({"set", path, c.option, tooLong});
    EXPECT_EQ(refused.exitCode, 2);
    ExpectOneErrorLine(refused, std::to_string(c.width) + (c.width == 1 ? " byte" : " bytes"));
    EXPECT_EQ(ReadBytes(path), original);

    // Drops two bytes, which is exactly one character, and so leaves a value that fills the field.
    const std::string full = tooLong.substr(2);
    const RunResult stored = RunCli({"set", path, c.option, full});
    EXPECT_EQ(stored.exitCode, 0) << stored.err;
    // A successful set is silent on both streams; joining them checks this in one comparison.
    EXPECT_EQ(stored.out + stored.err, "");
    // The value fills the field, so no padding is expected. Comparing the whole image also catches
    // a write that runs over into the next field or a canary.
    EXPECT_EQ(ReadBytes(path), Patched(original, {{c.offset, std::string(c.width, '\xE9')}}));
}

// Offsets and widths repeat the layout that SampleHeader fills, so the two have to be changed
// together.
INSTANTIATE_TEST_SUITE_P(
    Cli, FieldWidth,
    ::testing::Values(WidthCase{"--media-id", 0x20, 4}, WidthCase{"--media-config", 0x25, 9},
                      WidthCase{"--control-digits", 0x38, 4},
                      WidthCase{"--ext-periph-digit", 0x3C, 1}, WidthCase{"--video-digit", 0x3D, 1},
                      WidthCase{"--os-digit", 0x3E, 1}, WidthCase{"--product-id", 0x40, 10},
                      WidthCase{"--version", 0x4A, 6}, WidthCase{"--release-date", 0x50, 8},
                      WidthCase{"--first-read-filename", 0x60, 16},
                      WidthCase{"--manufacturer", 0x70, 16}, WidthCase{"--title", 0x80, 127}),
    [](const ::testing::TestParamInfo<WidthCase>& info) {
        // Test names may not contain dashes, so "--media-id" becomes "mediaid". The option names
        // stay distinct without them, as the names within a suite must.
        std::string name;
        for (const char* p = info.param.option + 2; *p; ++p)
            if (*p != '-') name += *p;
        return name;
    });

// ---- set: only the bytes of the fields given change ----

struct SetCase {
    // Serves as the test's name in the suite, so it has to be unique and free of spaces and
    // dashes.
    const char* name;
    std::vector<std::string> args;  // after "set IMAGE"
    // An empty list means that the image must be identical afterwards. Bytes not covered by a
    // patch are compared with the original too, so a forgotten patch fails the row just as a wrong
    // one does.
    std::vector<Patch> expected;    // header bytes that must differ afterwards
};
// Names the row in test output instead of dumping its bytes.
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

// Feeds the same sample image to each row, so the expected digits can be read as changes to
// control digits "8000", expansion digit "8", video digit "0" and OS digit "0".
class SetRoundTrip : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetRoundTrip, OnlyTheGivenFieldsChange) {
    const SetCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "image.bin";
    const Header h = SampleHeader();
    const auto original = ImageWith(&h);
    WriteBytes(path, original);

    // Rows that place the image themselves ("IMG") test where options may stand.
    std::vector<std::string> args{"set"};
    // Most rows leave the image out and get it straight after "set". A row that holds "IMG" is
    // left as it stands, or the program would be given the image twice.
    if (std::find(c.args.begin(), c.args.end(), "IMG") == c.args.end()) args.push_back(path);
    for (const std::string& a : With(c.args, path)) args.push_back(a);
    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const auto after = ReadBytes(path);
    const auto expected = Patched(original, c.expected);
    // Has to stop the test on a mismatch, because the loop below indexes both vectors with one
    // counter.
    ASSERT_EQ(after.size(), expected.size());
    // Comparing byte by byte names the offset that differs. For a header field, subtract 1000 to
    // get its place in the header.
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], expected[i]) << "file offset " << i;
}

// Digits given outright are applied before named flags, wherever they stand: "--on gun
// --control-digits 0001" gives 0001 plus 2000, so "2001". Flags are bits of a hex digit: x, c and
// start_a_b_dpad are 8 + 2 + 1 = B, which turns "8000" into "800B". The expansion digit goes from
// 8 (mem_card) to 4 + 1 = 5 when mic and other go on and mem_card goes off. The video digit is not
// treated as bits: "7" with vga_box off becomes "0", not "6".
INSTANTIATE_TEST_SUITE_P(
    Cli, SetRoundTrip,
    ::testing::Values(
        SetCase{"LatinTitle", {"--title", "\xC3\x9Cn\xC3\xAF"}, {{0x80, Field("\xDCn\xEF", 127)}}},
        // The text a field already shows keeps its bytes (zero padding, bytes after the zero);
        // a changed text is padded with spaces.
        SetCase{"SameTitleKeepsItsBytes", {"--title", "CAF\xC3\x89 GAME"}, {}},
        SetCase{"ChangedTitleIsPaddedWithSpaces",
                {"--title", "CAF\xC3\x89 GAMES"},
                {{0x80, Field("CAF\xC9 GAMES", 127)}}},
        // Product ID and title hold bytes after their first zero byte; setting another field
        // keeps them (every row checks the whole image).
        SetCase{"OtherFieldsKeepBytesAfterTheirZero", {"--version", "V2.000"}, {{0x4A, "V2.000"}}},
        SetCase{"ShortProductId", {"--product-id", "T-1"}, {{0x40, Field("T-1", 10)}}},
        SetCase{"EmptyMediaConfig", {"--media-config", ""}, {{0x25, Field("", 9)}}},
        SetCase{"SeveralFields",
                {"--media-id", "GD", "--release-date", "20011231", "--manufacturer", "ACME"},
                {{0x20, Field("GD", 4)}, {0x50, "20011231"}, {0x70, Field("ACME", 16)}}},
        SetCase{"NoRegions", {"--regions", ""}, {{0x30, "   "}}},
        SetCase{"RegionsAnyOrderAnyCase", {"--regions", "eJ"}, {{0x30, "J E"}}},
        SetCase{"OnlyUsa", {"--regions", "U"}, {{0x30, " U "}}},
        SetCase{"KeyboardNotMouse", {"--on", "keyboard", "--off", "mouse"}, {{0x38, "4000"}}},
        SetCase{"GunIsTwo", {"--on", "gun", "--off", "mouse"}, {{0x38, "2000"}}},
        SetCase{"DigitsThenFlags", {"--on", "gun", "--control-digits", "0001"}, {{0x38, "2001"}}},
        SetCase{
            "FlagsMakeDigitsCanonical", {"--control-digits", "e0", "--on", "z"}, {{0x38, "E020"}}},
        // Lower-case digits read like capitals: a flag set by name keeps the others.
        SetCase{"LowercaseDigitsKeepTheirFlags",
                {"--control-digits", "e000", "--on", "analog_y2"},
                {{0x38, "F000"}}},
        SetCase{
            "LowercaseExpansionDigit", {"--ext-periph-digit", "c", "--on", "other"}, {{0x3C, "D"}}},
        SetCase{"ListAndRepeat", {"--on", "x,c", "--on", "start_a_b_dpad"}, {{0x38, "800B"}}},
        SetCase{"ExtPeriph", {"--on", "mic,other", "--off", "mem_card"}, {{0x3C, "5"}}},
        SetCase{"VgaOn", {"--on", "vga_box"}, {{0x3D, "1"}}},
        SetCase{"SegaOsOff", {"--off", "sega_os"}, {{0x3E, "1"}}},
        SetCase{"NamesIgnoreCase", {"--on", "VGA_Box"}, {{0x3D, "1"}}},
        SetCase{"VideoDigitThenFlag", {"--video-digit", "7", "--off", "vga_box"}, {{0x3D, "0"}}},
        SetCase{"DashValue", {"--title=-x"}, {{0x80, Field("-x", 127)}}},
        SetCase{"ListsBeforeImage",
                {"--on", "mic", "--off", "mouse,mem_card", "IMG", "--on", "d"},
                {{0x38, "0004"}, {0x3C, "4"}}},
        SetCase{"ValueThatLooksLikeAnOption",
                {"--manufacturer", "--on", "IMG"},
                {{0x70, Field("--on", 16)}}}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return info.param.name; });

// Checks set and show against each other: the values go in as UTF-8, are stored as Latin-1 and
// have to come back as the same UTF-8. The other set tests look at the raw bytes instead.
TEST(Cli, SetThenShowGivesTheValuesBack) {
    TempDir dir;
    const std::string path = dir / "image.bin";
    const Header h = SampleHeader();
    WriteBytes(path, ImageWith(&h));
    // The quotes and the backslash have to survive JSON escaping, and the three non-ASCII
    // characters have to survive both conversions. The title is 28 bytes here and 25 in the
    // header.
    const std::string title = "\xC3\x85ngstr\xC3\xB6m \xC2\xBD \"quoted\" \\ end";
    const RunResult r = RunCli({"set", path, "--title", title, "--version", "V9.99", "--regions",
                                "UE", "--off", "mouse", "--on", "analog_l,mic"});
    // Stops the test when set fails, since the values read back would then be the sample's and the
    // failures below would mislead.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = ShowJson(path);
    ASSERT_FALSE(j.is_discarded());
    // 25 Latin-1 bytes, then the padding the setter wrote.
    EXPECT_EQ(j["title"], title + std::string(127 - 25, ' '));
    // Padding made of spaces counts as part of the text in show's JSON, whereas a zero byte ends
    // it. That is why a value written by set comes back at full width and the sample's own values
    // do not.
    EXPECT_EQ(j["version"], "V9.99 ");
    EXPECT_EQ(j["regions"],
              nlohmann::ordered_json::parse(R"({"japan":false,"usa":true,"europe":true})"));
    // Taking mouse out of "8000" leaves "0000", and analog_l is the lowest bit of the second
    // digit, which gives "0100".
    EXPECT_EQ(j["control_digits"], "0100");
    // mem_card was already on in the sample's "8", and mic adds 4, so the digit becomes 12,
    // written as C.
    EXPECT_EQ(j["ext_periph_digit"], "C");
    EXPECT_EQ(j["peripherals"]["analog_l"], true);
    EXPECT_EQ(j["peripherals"]["mouse"], false);
    EXPECT_EQ(j["peripherals"]["mic"], true);
}

// ---- refused values leave the file as it was ----

struct RefusedCase {
    // No exit status is stored in the rows, because the test expects 2 for this whole table.
    const char* name;
    std::vector<std::string> args;
    const char* mentions;
};
// Names the row in test output instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedValue : public ::testing::TestWithParam<RefusedCase> {};

// Covers values that the header cannot hold whichever field they are meant for. Limits of the
// single fields are tested in FieldWidth.
TEST_P(RefusedValue, ExitTwoAndFileByteIdentical) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "image.bin";
    const Header h = SampleHeader();
    const auto original = ImageWith(&h);
    WriteBytes(path, original);
    // The image comes first here and the row's arguments follow, so a row lists options and values
    // but no path.
    std::vector<std::string> args{"set", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2);
    // A Windows command line is UTF-16: bytes that are not UTF-8 cannot be put on it, and
    // arrive as U+FFFD, which the header cannot hold either.
    const bool sentAsIs = std::all_of(c.args.begin(), c.args.end(),
                                      [](const std::string& a) { return PassesAsIs(a); });
    ExpectOneErrorLine(r, sentAsIs ? c.mentions : "U+FFFD");
    EXPECT_EQ(ReadBytes(path), original);
}

// Two kinds of refusal are kept apart. Bytes that are not well-formed UTF-8 are reported as such,
// including the overlong form C0 AF and the encoded surrogate ED A0 80. Well-formed characters
// above U+00FF have no Latin-1 byte and are named by code point: E2 82 AC decodes to U+20AC.
// BadValueWithGoodFlags makes sure that a valid flag is not written when the title beside it
// fails.
INSTANTIATE_TEST_SUITE_P(
    Cli, RefusedValue,
    ::testing::Values(
        RefusedCase{"Latin1ByteNotUtf8", {"--title", "CAF\xC9"}, "UTF-8"},
        RefusedCase{"CutSequence", {"--manufacturer", "AB\xC3"}, "UTF-8"},
        RefusedCase{"LoneContinuation", {"--version", "\x80"}, "UTF-8"},
        RefusedCase{"Overlong", {"--product-id", "\xC0\xAF"}, "UTF-8"},
        RefusedCase{"Surrogate", {"--title", "\xED\xA0\x80"}, "UTF-8"},
        RefusedCase{"EuroSign", {"--title", "5 \xE2\x82\xAC"}, "U+20AC"},
        RefusedCase{"Emoji", {"--media-config", "\xF0\x9F\x98\x80"}, "U+1F600"},
        RefusedCase{"BadValueWithGoodFlags", {"--on", "gun", "--title", "\xFF"}, "UTF-8"},
        RefusedCase{"DryRunToo", {"--dry-run", "--title", std::string(128, 'T')}, "127 bytes"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// ---- show ----

TEST(Cli, ShowJsonHasTheKeysInOrderAndDecodedValues) {
    // Writes a header that differs from the sample in its regions and title, then checks the key
    // order first and the decoded values after it.
    TempDir dir;
    const std::string path = dir / "image.bin";
    Header h = SampleHeader();
    Put(h, 0x30, 3, "JuE");  // lowercase is not the USA symbol
    // Takes in both a control byte and the highest byte value, so the title covers the edges of
    // what can be stored. JSON has to carry 0x01 as an escape, and the parser turns it back into
    // the byte.
    Put(h, 0x80, 127, "CAF\xC9\x01\x7F\xFF");
    WriteBytes(path, ImageWith(&h));
    const RunResult r = RunCli({"show", "--json", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::ordered_json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;

    // Comparing lists and not sets makes a missing key, an extra key and a changed order all fail.
    // This needs ordered_json, as the default type would sort the keys.
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    // Which image, then the header: a plain image names no index or track.
    const std::vector<std::string> expectedKeys{"path",             "index",
                                                "track_file",       "track_number",
                                                "offset",           "sector",
                                                "hardware_id",      "vendor_id",
                                                "media_id",         "media_id_expected",
                                                "media_config",     "regions",
                                                "area_text",        "control_digits",
                                                "ext_periph_digit", "video_digit",
                                                "os_digit",         "peripherals",
                                                "product_id",       "version",
                                                "release_date",     "first_read_filename",
                                                "manufacturer",     "title",
                                                "boot_file",        "boot_file_reason",
                                                "copies",           "copies_truncated",
                                                "copies_error"};
    EXPECT_EQ(keys, expectedKeys);

    EXPECT_EQ(j["path"], path);
    // These keys stay present with a null value for a plain image, so a reader of the JSON can
    // rely on finding them.
    EXPECT_TRUE(j["index"].is_null());
    EXPECT_TRUE(j["track_file"].is_null());
    EXPECT_TRUE(j["track_number"].is_null());
    EXPECT_EQ(j["offset"], kAt);
    EXPECT_EQ(j["hardware_id"], "SEGA SEGAKATANA ");
    EXPECT_EQ(j["vendor_id"], "SEGA ENTERPRISES");
    EXPECT_EQ(j["media_id"], "1A2B");
    // The filler around the header is neither a raw sector nor an area block.
    EXPECT_EQ(j["sector"], nlohmann::ordered_json::parse(R"({"layout":"plain","edc_ok":false})"));
    EXPECT_EQ(j["area_text"], "absent");
    // Checks the form alone, a string of 4 characters, and says nothing about how the value
    // relates to the "1A2B" stored in the sample.
    EXPECT_TRUE(j["media_id_expected"].is_string());
    EXPECT_EQ(j["media_id_expected"].get<std::string>().size(), 4u);
    EXPECT_EQ(j["media_config"], "GD-ROM1/1");
    EXPECT_EQ(j["regions"],
              nlohmann::ordered_json::parse(R"({"japan":true,"usa":false,"europe":true})"));
    EXPECT_EQ(j["control_digits"], "8000");
    // The text ends at the first zero byte: the field also holds "Z9" behind it, and that must not
    // appear.
    EXPECT_EQ(j["product_id"], "T-12345");
    EXPECT_EQ(j["release_date"], "19990909");
    EXPECT_EQ(j["first_read_filename"], "1ST_READ.BIN");
    // Latin-1 bytes come out as the same characters in UTF-8; byte 0xFF of the header is not
    // part of the title.
    EXPECT_EQ(j["title"], "CAF\xC3\x89\x01\x7F\xC3\xBF");
    // Sixteen flags from the four control digits, four from the expansion digit, and one each from
    // the video and OS digits.
    EXPECT_EQ(j["peripherals"].size(), 22u);
}

// The digit strings go into the header as they are, so a row can hold lower-case or empty digits
// that set would not write itself.
struct PeripheralCase {
    const char* name;
    const char* control;
    const char* ext;
    const char* video;
    const char* os;
    // Lists just the flags that are on. The test expects the names left out of it to be present in
    // the JSON and false.
    std::set<std::string> on;
};
// Names the row in test output instead of dumping its bytes.
void PrintTo(const PeripheralCase& c, std::ostream* os) {
    *os << c.name;
}

class ShowPeripherals : public ::testing::TestWithParam<PeripheralCase> {};

TEST_P(ShowPeripherals, DigitsDecodeToNamedFlags) {
    const PeripheralCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "image.bin";
    Header h = SampleHeader();
    // Replaces the sample's four peripheral fields, so nothing of its "8000" and "8" is left to
    // influence a row.
    Put(h, 0x38, 4, c.control);
    Put(h, 0x3C, 1, c.ext);
    Put(h, 0x3D, 1, c.video);
    Put(h, 0x3E, 1, c.os);
    WriteBytes(path, ImageWith(&h));
    const auto j = ShowJson(path);
    ASSERT_FALSE(j.is_discarded());
    // The order is part of the expectation. It runs from the highest bit to the lowest within each
    // digit, and from the control digits through the expansion digit to the video and OS digits.
    const std::vector<std::string> names{
        "mouse",     "keyboard", "gun",      "analog_y2",      "analog_x2", "analog_y1",
        "analog_x1", "analog_l", "analog_r", "exp_dpad",       "z",         "y",
        "x",         "d",        "c",        "start_a_b_dpad", "mem_card",  "mic",
        "puru_puru", "other",    "vga_box",  "sega_os"};
    std::vector<std::string> keys;
    for (const auto& item : j["peripherals"].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, names);
    // Goes through all the names and not just those in the row, so a flag that is wrongly on fails
    // as well as one that is wrongly off.
    for (const std::string& n : names)
        EXPECT_EQ(j["peripherals"][n].get<bool>(), c.on.count(n) == 1) << n;
}

// In "0A00" the second digit is 8 + 2, which gives analog_x2 and analog_x1. In "e00f" the first
// digit is 8 + 4 + 2 and the last has its four bits set. sega_os reads the other way round: it is
// off for "1" and on for "0", for "2" and for an empty digit, which is why EmptyDigits still
// expects it.
INSTANTIATE_TEST_SUITE_P(
    Cli, ShowPeripherals,
    ::testing::Values(
        PeripheralCase{"MouseOnly", "8000", "0", "0", "1", {"mouse"}},
        PeripheralCase{"KeyboardIsFour", "4000", "0", "0", "1", {"keyboard"}},
        PeripheralCase{"GunIsTwo", "2000", "0", "0", "1", {"gun"}},
        PeripheralCase{"SecondDigit", "0A00", "0", "0", "1", {"analog_x2", "analog_x1"}},
        PeripheralCase{"LastBit", "0001", "1", "1", "1", {"start_a_b_dpad", "other", "vga_box"}},
        PeripheralCase{"ExpansionAll",
                       "0000",
                       "F",
                       "0",
                       "0",
                       {"mem_card", "mic", "puru_puru", "other", "sega_os"}},
        PeripheralCase{"LowercaseReadsLikeCapitals",
                       "e00f",
                       "a",
                       "0",
                       "2",
                       {"mouse", "keyboard", "gun", "x", "d", "c", "start_a_b_dpad", "mem_card",
                        "puru_puru", "sega_os"}},
        PeripheralCase{"EmptyDigits", "", "", "", "", {"sega_os"}}),
    [](const ::testing::TestParamInfo<PeripheralCase>& info) { return info.param.name; });

// Compares where the values start and what they are, without fixing the width of the label column
// or the order of the lines.
TEST(Cli, ShowTextHasAlignedLabelledLines) {
    TempDir dir;
    const std::string path = dir / "image.bin";
    Header h = SampleHeader();
    // Moves the single control flag from mouse to gun, so the text output has to follow the header
    // rather than match the sample's usual state.
    Put(h, 0x38, 4, "2000");
    WriteBytes(path, ImageWith(&h));
    const RunResult r = RunCli({"show", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Zero means "not known yet". A value cannot start in column 0, because a label and its colon
    // come before it.
    std::size_t column = 0;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& line : Lines(r.out)) {
        // Takes the first colon followed by a space, so a value may contain one itself without
        // upsetting the split.
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;  // a heading such as "Peripherals:"
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        // A label with nothing but spaces behind it stops the test here, before npos could be used
        // as a column.
        ASSERT_NE(value, std::string::npos) << line;
        if (column == 0) column = value;
        EXPECT_EQ(value, column) << line;
        std::string label = line.substr(0, colon + 1);
        // Removes the indent, so a lookup does not depend on how deeply a line is nested under its
        // heading.
        label.erase(0, label.find_first_not_of(' '));
        rows.emplace_back(label, line.substr(value));
    }
    // Returns a marker for an unknown label, so a renamed label shows up in the failure message as
    // "<missing>" and the other checks still run.
    auto valueOf = [&](const std::string& label) {
        for (const auto& [l, v] : rows)
            if (l == label) return v;
        return std::string("<missing>");
    };
    EXPECT_EQ(valueOf("Offset:"), "1000");
    EXPECT_EQ(valueOf("Vendor ID:"), "SEGA ENTERPRISES");
    EXPECT_EQ(valueOf("Manufacturer's name/ID:"), "SEGA ENTERPRISES");
    EXPECT_EQ(valueOf("Title:"), "CAF\xC3\x89 GAME");
    EXPECT_EQ(valueOf("Gun:"), "on");
    EXPECT_EQ(valueOf("Mouse:"), "off");
    EXPECT_EQ(valueOf("Keyboard:"), "off");
    EXPECT_EQ(valueOf("Mem Card:"), "on");
    EXPECT_EQ(valueOf("SEGA OS:"), "on");
    EXPECT_EQ(valueOf("(E)urope:"), "on");
    EXPECT_EQ(valueOf("First-read filename:"), "1ST_READ.BIN");
}

// ---- read-only images ----

TEST(Cli, LocateAndShowWorkOnAReadOnlyFileAndSetIsRefused) {
    // Goes from the harmless commands to the one that must fail. The reading commands and the dry
    // run have to manage without write access, so opening the image for writing too early in the
    // program would break this test.
    TempDir dir;
    const std::string path = dir / "image.bin";
    const Header h = SampleHeader();
    const auto original = ImageWith(&h);
    WriteBytes(path, original);
    ASSERT_TRUE(SetReadOnly(path, true));

    // Run as an ordinary user: root may write to any file.
    const RunResult located = RunCli({"locate", path}, true);
    EXPECT_EQ(located.exitCode, 0) << located.err;
    EXPECT_EQ(located.out, "1000\n");
    const RunResult shown = RunCli({"show", path}, true);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("Product ID:"), std::string::npos);
    const auto j = ShowJson(path, true);
    EXPECT_EQ(j["product_id"], "T-12345");
    // A dry run of set writes nothing and so has to succeed here. Its new value is shown as it
    // would be stored, "X" and nine spaces to fill the ten bytes.
    const RunResult preview = RunCli({"set", path, "--product-id", "X", "--dry-run"}, true);
    EXPECT_EQ(preview.exitCode, 0) << preview.err;
    EXPECT_EQ(preview.out, "product_id: \"T-12345\" -> \"X         \"\n");

    // Comes after the reading checks, so those still count on a system where the last part cannot
    // be tested.
    if (!WriteRefused(path)) GTEST_SKIP() << "this user may write to read-only files";
    const RunResult set = RunCli({"set", path, "--product-id", "X"}, true);
    // The same command without --dry-run now fails with the status for file trouble, 3, and not
    // with the 2 of a bad value.
    EXPECT_EQ(set.exitCode, 3);
    ExpectOneErrorLine(set, "permission");
    EXPECT_EQ(ReadBytes(path), original);
}

// ---- dry run ----

TEST(Cli, DryRunPrintsEachChangeAndWritesNothing) {
    // One command changes regions, digits and title together and names one field whose value stays
    // the same, so both the list of changes and its order can be checked.
    TempDir dir;
    const std::string path = dir / "image.bin";
    const Header h = SampleHeader();
    const auto original = ImageWith(&h);
    WriteBytes(path, original);
    // Taken before the run, because a program that wrote back identical bytes would pass the
    // content check and be caught by the time alone.
    const auto before = std::filesystem::last_write_time(path);

    // The options are deliberately not in header order, while the output has to be. gun adds 2 to
    // the first digit, so "8000" becomes "A000". Switching sega_os off raises its digit to "1".
    // The new title is 7 bytes in the header, which leaves 127 - 7 = 120 spaces of padding.
    const RunResult r =
        RunCli({"set", "--dry-run", path, "--title", "N\xC3\xA9w \"T\"", "--regions", "J", "--on",
                "gun", "--media-id", "1A2B", "--off", "sega_os"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // In header order; the Media ID is unchanged and so not listed.
    EXPECT_EQ(r.out,
              "region_u: \"U\" -> \" \"\n"
              "region_e: \"E\" -> \" \"\n"
              "control_digits: \"8000\" -> \"A000\"\n"
              "os_digit: \"0\" -> \"1\"\n"
              "title: \"CAF\xC3\x89 GAME\" -> \"N\xC3\xA9w \\\"T\\\"" +
                  std::string(120, ' ') + "\"\n");
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

// With --json, a failure is also told on standard output: one line with the error object.
TEST(Cli, ShowJsonMissingGivesAnErrorObject) {
    // The folder exists and the file does not, so the failure can come from the file alone.
    TempDir dir;
    const std::string path = dir / "missing.bin";
    const RunResult r = RunCli({"show", "--json", path});
    EXPECT_EQ(r.exitCode, 3);
    // The same sentence appears on both streams: here behind the program's name, and without it as
    // the message in the JSON object.
    EXPECT_EQ(r.err, "vantor-cli: cannot open " + path + ": no such file\n");
    // Comparing the dumped text and not the parsed value also fixes the key order, the compact
    // form and the single closing newline. The code inside the object equals the exit status.
    EXPECT_EQ(r.out, nlohmann::ordered_json({{"path", path},
                                             {"index", nullptr},
                                             {"track_file", nullptr},
                                             {"track_number", nullptr},
                                             {"error",
                                              {{"code", 3},
                                               {"message", "cannot open " + path +
                                                               ": no such file"}}}})
                             .dump() +
                         "\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- awkward paths ----

TEST(Cli, PathsWithSpacesAndLeadingDash) {
    TempDir dir;
    const Header h = SampleHeader();
    const auto original = ImageWith(&h);
    // The third name is itself an option of show, so it can be taken as a file only because "--"
    // stands before it.
    for (const std::string name : {"disc image (1).bin", "-image.bin", "--json"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        // Each name gets a fresh copy of the same image, so a set on one file does not affect what
        // is expected of the next.
        WriteBytes(path, original);
        // The relative name reaches the program as it is, leading dash included.
        const InFolder inDir(dir.Path());
        const RunResult located = RunCli({"locate", "--", name});
        EXPECT_EQ(located.exitCode, 0) << located.err;
        EXPECT_EQ(located.out, "1000\n");
        const RunResult shown = RunCli({"show", "--json", "--", name});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        // Options have to stand before the "--", since what follows it is read as an image name.
        const RunResult set = RunCli({"set", "--version", "V2", "--", name});
        EXPECT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(ReadBytes(path), Patched(original, {{0x4A, Field("V2", 6)}}));
    }
}

// ---- a header cut short by the end of the file ----

TEST(Cli, HeaderCutShortCanBeShownAndSetOnlyInsideTheFile) {
    // A field may be set only if its full width lies inside the file. The product ID ends at 0x49
    // and passes, while the title runs to 0xFE and the file stops at 0x8F.
    TempDir dir;
    const std::string path = dir / "short.bin";
    const Header h = SampleHeader();
    // 0x90 header bytes in the file: the title's first 16 bytes are in, the rest is not.
    const auto original = ImageWith(&h, kAt + 0x90);
    WriteBytes(path, original);

    // The missing tail must not keep show from finding the header or from reading the fields that
    // are there in full.
    const auto j = ShowJson(path);
    EXPECT_EQ(j["offset"], kAt);
    EXPECT_EQ(j["manufacturer"], "SEGA ENTERPRISES");

    const RunResult inside = RunCli({"set", path, "--product-id", "T-9"});
    EXPECT_EQ(inside.exitCode, 0) << inside.err;
    // Also shows that the file did not grow, since both sides would then differ in length.
    EXPECT_EQ(ReadBytes(path), Patched(original, {{0x40, Field("T-9", 10)}}));

    // A new baseline: the product ID has been changed by now, so the original no longer matches
    // the file.
    const auto before = ReadBytes(path);
    // Twenty bytes are well within the title's 127, so the value is acceptable in itself. It is
    // the file that is too short, hence status 3 and not 2.
    const RunResult past = RunCli({"set", path, "--title", std::string(20, 'L')});
    EXPECT_EQ(past.exitCode, 3);
    ExpectOneErrorLine(past, "title");
    EXPECT_EQ(ReadBytes(path), before);

    // A short title fits in the file, but its padding does not: refused too, with the other
    // fields of the same command, rather than written in part.
    const RunResult padded = RunCli({"set", path, "--version", "V9", "--title", "S"});
    EXPECT_EQ(padded.exitCode, 3);
    ExpectOneErrorLine(padded, "title");
    EXPECT_EQ(ReadBytes(path), before);
}

// ---- images of more than 4 GiB ----

TEST(Cli, SparseImageOverFourGiB) {
    TempDir dir;
    const std::string path = dir / "big.img";
    // The literal does not fit in 32 bits, so the offsets here need a 64-bit type.
    const std::int64_t size = 5'000'000'000;
    // Comes to 4,997,000,000. An offset cut to 32 bits would come out as 702,032,704 and point
    // into the empty part of the file.
    const std::int64_t at = size - 3'000'000;  // inside the tail pass, past 4 GiB
    const Header h = SampleHeader();
    {
        // The inner block closes the stream, which flushes it, before the child process opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        // Seeking past the end leaves a gap that reads as zeros, so on a file system with sparse
        // files the image takes up little real space.
        out.seekp(at);
        out.write(reinterpret_cast<const char*>(h.data()), 256);
        out.seekp(size - 1);
        // Seeking alone does not lengthen a file. Writing this last byte gives it the full size.
        out.put('\0');
    }
    // Stops here if the large file could not be made, for instance on a full disk, rather than
    // blaming the program for it.
    ASSERT_EQ(std::filesystem::file_size(path), std::uintmax_t(size));

    const RunResult located = RunCli({"locate", path});
    EXPECT_EQ(located.exitCode, 0) << located.err;
    EXPECT_EQ(located.out, std::to_string(at) + "\n");
    EXPECT_EQ(ShowJson(path)["offset"], at);

    const RunResult set = RunCli({"set", path, "--media-id", "XY"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    // The header has to be changed in place: neither cut off behind the write nor extended.
    EXPECT_EQ(std::filesystem::file_size(path), std::uintmax_t(size));
    std::ifstream in(path, std::ios::binary);
    // Starts one byte before the media ID to look at both neighbours without reading the whole
    // image. The seven bytes are the signature's last "S", "XY" with two spaces, the canary 0xC1
    // and the "G" that begins the media config.
    in.seekg(at + 0x20 - 1);
    char got[7] = {};
    in.read(got, 7);
    EXPECT_EQ(std::string(got, 7), std::string("S", 1) + std::string("XY  ", 4) + "\xC1" + "G");
}
