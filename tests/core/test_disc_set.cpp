// Disc sets: which track of a .gdi or .cue holds the boot header, and every way an index or
// its track files can be wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "BootHeader.h"
#include "DiscSet.h"
#include "TestImages.h"

namespace {

namespace fs = std::filesystem;

// Selects what the test puts on disk before it calls ResolveDiscSet. The values other than Files
// cover names that exist as the wrong kind of object, or not at all.
enum class Setup {
    Files,         // the index and the track files as listed
    IndexIsDir,    // a folder carries the index's name
    IndexIsFifo,   // a FIFO carries the index's name
    IndexMissing,  // no index at all
    // The folder is named track03.bin, so the index text of such a case must make that its boot
    // track. The index itself is written as usual.
    TrackIsDir,    // the boot track's name is a folder
};

// A file to create in the temporary folder, with its size in bytes. A case may leave out tracks
// that its index lists, which is how missing files are tested.
struct TrackFile {
    const char* name;
    std::int64_t size;
};

// One row of the table: what to create, then what ResolveDiscSet must report. The fields for the
// chosen track are read only when status is Ok, so failing rows fill them with 0 and nullptr.
struct SetCase {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits and underscores.
    const char* name;
    Setup setup;
    const char* index;  // file name of the index
    // A plain pointer, so the text must outlive the table. It is ignored when the index is a
    // folder, a FIFO or missing.
    const char* text;   // its contents
    std::vector<TrackFile> files;
    DiscSetStatus status;
    int track;                          // chosen track, when Ok
    const char* file;                   // its name as the index gives it, when Ok
    std::uint32_t sectorSize;           // when Ok
    // All of these must occur in the message, in any order. They pin down the facts a user needs,
    // such as the file, the line or the expected size, and leave the wording free.
    std::vector<std::string> mentions;  // in the message, when not Ok
};
// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter; without it, the struct would be printed as raw bytes.
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

// Bytes in a raw CD sector. The 64-bit type carries over into products such as 450 * kRaw, which
// serve both as file sizes and as expected text in messages.
constexpr std::int64_t kRaw = 2352;

const char kGdi[] =
    "3\n"
    "1 0 4 2352 track01.bin 0\n"
    "2 756 0 2352 track02.raw 0\n"
    "3 45000 4 2352 track03.bin 0\n";
// Track 3 is the last one, so no later start sector sets a minimum length for it and 20 sectors
// are enough.
const std::vector<TrackFile> kGdiFiles{
    {"track01.bin", 300 * kRaw}, {"track02.raw", 306 * kRaw}, {"track03.bin", 20 * kRaw}};

const char kCue[] =
    "REM SINGLE-DENSITY AREA\n"
    "FILE \"Game (Track 1).bin\" BINARY\n"
    "  TRACK 01 MODE1/2352\n"
    "    INDEX 01 00:00:00\n"
    "FILE \"Game (Track 2).bin\" BINARY\n"
    "  TRACK 02 AUDIO\n"
    "    INDEX 00 00:00:00\n"
    "    INDEX 01 00:02:00\n"
    "REM HIGH-DENSITY AREA\n"
    "FILE \"Game (Track 3).bin\" BINARY\n"
    "  TRACK 03 MODE1/2352\n"
    "    INDEX 01 00:00:00\n";
const std::vector<TrackFile> kCueFiles{{"Game (Track 1).bin", 300 * kRaw},
                                       {"Game (Track 2).bin", 306 * kRaw},
                                       {"Game (Track 3).bin", 20 * kRaw}};

// Puts a carriage return before each line feed. The input must have bare line feeds, since
// existing CR LF pairs would get a second CR.
std::string Crlf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Must be defined before kCases, which stores its c_str() pointer: objects in one source file are
// initialized in order of definition. It is a named constant because a temporary string would
// leave that pointer dangling.
const std::string kGdiCrlf = Crlf(kGdi);

// Where another track follows, its start sets the boot track's minimum length. In the .gdi rows
// that is the distance between the starts less 150 sectors: 45400 - 45000 - 150 = 250, so 249
// sectors are too short and 250 just enough. In a .cue with one file for all tracks, the file must
// reach the next track's INDEX 01: 00:06:00 is 6 seconds of 75 frames, or 450 sectors. Without a
// following track, one whole sector is enough. Malformed rows break one rule at a time, so the
// line named in the message is unambiguous.
const SetCase kCases[] = {
    // ---- .gdi ----
    {"GdiThreeTracksOpensTrackThree",
     Setup::Files,
     "disc.gdi",
     kGdi,
     kGdiFiles,
     DiscSetStatus::Ok,
     3,
     "track03.bin",
     2352,
     {}},
    {"GdiCrLfLineEnds",
     Setup::Files,
     "disc.gdi",
     kGdiCrlf.c_str(),
     kGdiFiles,
     DiscSetStatus::Ok,
     3,
     "track03.bin",
     2352,
     {}},
    {"GdiUpperCaseExtension",
     Setup::Files,
     "DISC.GDI",
     kGdi,
     kGdiFiles,
     DiscSetStatus::Ok,
     3,
     "track03.bin",
     2352,
     {}},
    {"GdiQuotedNamesWithSpaces",
     Setup::Files,
     "my disc.gdi",
     "3\n1 0 4 2352 \"My Game 01.bin\" 0\n2 756 0 2352 \"My Game 02.raw\" 0\n"
     "3 45000 4 2352 \"My Game 03.bin\" 0\n",
     {{"My Game 01.bin", kRaw}, {"My Game 02.raw", kRaw}, {"My Game 03.bin", 4 * kRaw}},
     DiscSetStatus::Ok,
     3,
     "My Game 03.bin",
     2352,
     {}},
    {"GdiBareNamesWithSpaces",
     Setup::Files,
     "disc.gdi",
     "3\n1 0 4 2352 Game (Track 1).bin 0\n2 756 0 2352 Game (Track 2).raw 0\n"
     "3 45000 4 2352 Game (Track 3).bin 0\n",
     {{"Game (Track 3).bin", 4 * kRaw}},
     DiscSetStatus::Ok,
     3,
     "Game (Track 3).bin",
     2352,
     {}},
    {"GdiDataTrackOf2048ByteSectors",
     Setup::Files,
     "disc.gdi",
     "3\n1 0 4 2048 track01.iso 0\n2 756 0 2352 track02.raw 0\n3 45000 4 2048 track03.iso 0\n",
     {{"track03.iso", 4 * 2048}},
     DiscSetStatus::Ok,
     3,
     "track03.iso",
     2048,
     {}},
    {"GdiFirstHighDensityDataTrackWins",
     Setup::Files,
     "disc.gdi",
     "5\n1 0 4 2352 t1.bin 0\n2 756 0 2352 t2.raw 0\n3 45000 4 2352 t3.bin 0\n"
     "4 46000 0 2352 t4.raw 0\n5 47000 4 2352 t5.bin 0\n",
     {{"t3.bin", 850 * kRaw}, {"t5.bin", kRaw}},
     DiscSetStatus::Ok,
     3,
     "t3.bin",
     2352,
     {}},
    {"GdiOnlyAudio",
     Setup::Files,
     "disc.gdi",
     "2\n1 0 0 2352 t1.raw 0\n2 45000 0 2352 t2.raw 0\n",
     {},
     DiscSetStatus::NoDataTrack,
     0,
     nullptr,
     0,
     {"disc.gdi", "no data track"}},
    {"GdiSingleDensityDataTrack",
     Setup::Files,
     "disc.gdi",
     "2\n1 0 4 2352 t1.bin 0\n2 600 0 2352 t2.raw 0\n",
     {{"t1.bin", 450 * kRaw}},
     DiscSetStatus::Ok,
     1,
     "t1.bin",
     2352,
     {}},
    {"GdiMissingAudioTrackDoesNotMatter",
     Setup::Files,
     "disc.gdi",
     kGdi,
     {{"track03.bin", 2 * kRaw}},
     DiscSetStatus::Ok,
     3,
     "track03.bin",
     2352,
     {}},
    {"GdiMissingDataTrack",
     Setup::Files,
     "disc.gdi",
     kGdi,
     {{"track01.bin", kRaw}, {"track02.raw", kRaw}},
     DiscSetStatus::TrackMissing,
     0,
     nullptr,
     0,
     {"missing track file", "track03.bin", "track 3", "disc.gdi line 4"}},
    {"GdiTrackIsFolder",
     Setup::TrackIsDir,
     "disc.gdi",
     kGdi,
     {},
     DiscSetStatus::TrackUnreadable,
     0,
     nullptr,
     0,
     {"track03.bin", "not a regular file"}},
    {"GdiLineWithoutFileName",
     Setup::Files,
     "disc.gdi",
     "3\n1 0 4 2352 track01.bin 0\n2 756 0 2352 track02.raw 0\n3 45000 4 2352\n",
     kGdiFiles,
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"disc.gdi line 4", "file name"}},
    {"GdiWordForStartSector",
     Setup::Files,
     "disc.gdi",
     "3\n1 0 4 2352 track01.bin 0\n2 abc 0 2352 track02.raw 0\n3 45000 4 2352 track03.bin 0\n",
     kGdiFiles,
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"disc.gdi line 3"}},
    {"GdiUnknownTrackType",
     Setup::Files,
     "disc.gdi",
     "3\n1 0 4 2352 track01.bin 0\n2 756 0 2352 track02.raw 0\n3 45000 7 2352 track03.bin 0\n",
     kGdiFiles,
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"line 4", "type"}},
    {"GdiOddSectorSize",
     Setup::Files,
     "disc.gdi",
     "3\n1 0 4 2352 track01.bin 0\n2 756 0 2352 track02.raw 0\n3 45000 4 2340 track03.bin 0\n",
     kGdiFiles,
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"line 4", "sector size"}},
    {"GdiFewerTracksThanAnnounced",
     Setup::Files,
     "disc.gdi",
     "4\n1 0 4 2352 track01.bin 0\n2 756 0 2352 track02.raw 0\n3 45000 4 2352 track03.bin 0\n",
     kGdiFiles,
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"line 1", "announces 4"}},
    {"GdiMoreTracksThanAnnounced",
     Setup::Files,
     "disc.gdi",
     "2\n1 0 4 2352 track01.bin 0\n2 756 0 2352 track02.raw 0\n3 45000 4 2352 track03.bin 0\n",
     kGdiFiles,
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"line 4", "more tracks"}},
    {"GdiTrackNumbersOutOfOrder",
     Setup::Files,
     "disc.gdi",
     "3\n1 0 4 2352 track01.bin 0\n3 45000 4 2352 track03.bin 0\n2 756 0 2352 track02.raw 0\n",
     kGdiFiles,
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"line 3"}},
    {"GdiEmpty",
     Setup::Files,
     "disc.gdi",
     "\n\n",
     {},
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"line 1", "number of tracks"}},
    {"GdiBootTrackShorterThanOneSector",
     Setup::Files,
     "disc.gdi",
     kGdi,
     {{"track03.bin", 1000}},
     DiscSetStatus::TrackShort,
     0,
     nullptr,
     0,
     {"track03.bin", "holds 1000 bytes", "2352"}},
    {"GdiBootTrackShorterThanTheNextTrackStartSays",
     Setup::Files,
     "disc.gdi",
     "4\n1 0 4 2352 t1.bin 0\n2 756 0 2352 t2.raw 0\n3 45000 4 2352 t3.bin 0\n"
     "4 45400 0 2352 t4.raw 0\n",
     {{"t3.bin", 249 * kRaw}},
     DiscSetStatus::TrackShort,
     0,
     nullptr,
     0,
     {"t3.bin", std::to_string(250 * kRaw)}},
    {"GdiBootTrackJustLongEnough",
     Setup::Files,
     "disc.gdi",
     "4\n1 0 4 2352 t1.bin 0\n2 756 0 2352 t2.raw 0\n3 45000 4 2352 t3.bin 0\n"
     "4 45400 0 2352 t4.raw 0\n",
     {{"t3.bin", 250 * kRaw}},
     DiscSetStatus::Ok,
     3,
     "t3.bin",
     2352,
     {}},
    {"GdiIndexIsFolder",
     Setup::IndexIsDir,
     "disc.gdi",
     "",
     {},
     DiscSetStatus::IndexUnopenable,
     0,
     nullptr,
     0,
     {"disc.gdi", "directory"}},
    {"GdiIndexIsFifo",
     Setup::IndexIsFifo,
     "disc.gdi",
     "",
     {},
     DiscSetStatus::IndexUnopenable,
     0,
     nullptr,
     0,
     {"disc.gdi", "not a regular file"}},
    {"GdiIndexMissing",
     Setup::IndexMissing,
     "disc.gdi",
     "",
     {},
     DiscSetStatus::IndexUnopenable,
     0,
     nullptr,
     0,
     {"disc.gdi", "no such file"}},

    // ---- .cue ----
    {"CueHighDensityAreaOpensTrackThree",
     Setup::Files,
     "Game.cue",
     kCue,
     kCueFiles,
     DiscSetStatus::Ok,
     3,
     "Game (Track 3).bin",
     2352,
     {}},
    {"CueCrLfAndLowerCaseCommands",
     Setup::Files,
     "GAME.CUE",
     "rem high-density area\r\nfile \"a b.bin\" binary\r\n  track 03 mode2/2352\r\n"
     "    index 01 00:00:00\r\n",
     {{"a b.bin", kRaw}},
     DiscSetStatus::Ok,
     3,
     "a b.bin",
     2352,
     {}},
    {"CueWithoutAreaRemarkUsesFirstDataTrack",
     Setup::Files,
     "game.cue",
     "FILE \"t1.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"t2.bin\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n"
     "FILE \"t3.bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n",
     {{"t2.bin", 2048}, {"t3.bin", kRaw}},
     DiscSetStatus::Ok,
     2,
     "t2.bin",
     2048,
     {}},
    {"CueOneFileForAllTracks",
     Setup::Files,
     "game.cue",
     "FILE game.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 MODE1/2352\n    INDEX 00 00:03:00\n    INDEX 01 00:04:00\n"
     "  TRACK 03 AUDIO\n    INDEX 01 00:06:00\n",
     {{"game.bin", 450 * kRaw}},
     DiscSetStatus::Ok,
     2,
     "game.bin",
     2352,
     {}},
    {"CueOneFileShorterThanTheNextTrackStart",
     Setup::Files,
     "game.cue",
     "FILE game.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 MODE1/2352\n    INDEX 01 00:04:00\n  TRACK 03 AUDIO\n    INDEX 01 00:06:00\n",
     {{"game.bin", 449 * kRaw}},
     DiscSetStatus::TrackShort,
     0,
     nullptr,
     0,
     {"game.bin", std::to_string(450 * kRaw)}},
    {"CueMissingDataTrack",
     Setup::Files,
     "Game.cue",
     kCue,
     {{"Game (Track 1).bin", kRaw}},
     DiscSetStatus::TrackMissing,
     0,
     nullptr,
     0,
     {"Game (Track 3).bin", "track 3", "Game.cue line 11"}},
    {"CueBadIndexTime",
     Setup::Files,
     "game.cue",
     "FILE \"t.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:61:00\n",
     {{"t.bin", kRaw}},
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"game.cue line 3", "mm:ss:ff"}},
    {"CueTrackBeforeFile",
     Setup::Files,
     "game.cue",
     "TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n",
     {},
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"line 1", "before any FILE"}},
    {"CueTrackWithoutIndexOne",
     Setup::Files,
     "game.cue",
     "FILE \"t.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 00 00:00:00\n",
     {{"t.bin", kRaw}},
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"line 2", "no INDEX 01"}},
    {"CueFileWithoutName",
     Setup::Files,
     "game.cue",
     "FILE\n",
     {},
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"line 1", "file name"}},
    {"CueUnknownTrackType",
     Setup::Files,
     "game.cue",
     "FILE \"t.bin\" BINARY\n  TRACK 01 MODE7/9999\n    INDEX 01 00:00:00\n",
     {{"t.bin", kRaw}},
     DiscSetStatus::Malformed,
     0,
     nullptr,
     0,
     {"line 2"}},
    {"CueOnlyAudio",
     Setup::Files,
     "game.cue",
     "FILE \"t.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     {{"t.bin", kRaw}},
     DiscSetStatus::NoDataTrack,
     0,
     nullptr,
     0,
     {"game.cue", "no data track"}},
    {"CueIndexIsFifo",
     Setup::IndexIsFifo,
     "game.cue",
     "",
     {},
     DiscSetStatus::IndexUnopenable,
     0,
     nullptr,
     0,
     {"not a regular file"}},
};

// Needs no members: GoogleTest makes a separate test of each row, so one failing case doesn't hide
// the others.
class DiscSetTable : public ::testing::TestWithParam<SetCase> {};

// Builds the folder the row describes, resolves the index once, then checks either the chosen
// track or the error message. The temporary folder is new for each case, so no files carry over.
TEST_P(DiscSetTable, ChoosesTheBootTrackOrSaysWhatIsWrong) {
    const SetCase& c = GetParam();
    vt::TempDir dir;
    const std::string index = dir.File(c.index);
    switch (c.setup) {
        case Setup::IndexIsDir:
            fs::create_directory(index);
            break;
        case Setup::IndexIsFifo:
            // Opening a FIFO for reading normally blocks until a writer appears, and there is none
            // here. The resolver has to recognise it without such an open, or this case would
            // hang.
            ASSERT_EQ(::mkfifo(index.c_str(), 0644), 0);
            break;
        // Creates nothing, so the path handed to the resolver doesn't exist.
        case Setup::IndexMissing:
            break;
        case Setup::Files:
        case Setup::TrackIsDir: {
            // The unnamed stream is destroyed at the end of the statement, which flushes and
            // closes the file before the resolver reads it. Binary mode keeps the line ends
            // exactly as the row gives them.
            std::ofstream(index, std::ios::binary) << c.text;
            break;
        }
    }
    if (c.setup == Setup::TrackIsDir) fs::create_directory(dir.File("track03.bin"));
    // The files get a size but no content of their own, because choosing a track depends on the
    // index and on file sizes, not on a header being present.
    for (const TrackFile& f : c.files) vt::MakeImage(dir.File(f.name), f.size, {});

    const DiscSetResult r = ResolveDiscSet(index);
    // Stops at a wrong status, since the checks below would then compare fields that don't belong
    // to this outcome. The message shows what the resolver objected to.
    ASSERT_EQ(r.status, c.status) << r.message;
    if (c.status == DiscSetStatus::Ok) {
        EXPECT_TRUE(r.message.empty());
        EXPECT_EQ(r.chosen.number, c.track);
        // The name stays as the index spells it, without quotes, while path is that name joined to
        // the folder of the index.
        EXPECT_EQ(r.chosen.file, c.file);
        EXPECT_EQ(r.chosen.path, dir.File(c.file));
        EXPECT_EQ(r.chosen.sectorSize, c.sectorSize);
        EXPECT_TRUE(r.chosen.data);
    } else {
        // An error must fit on one line, whatever its cause.
        EXPECT_EQ(r.message.find('\n'), std::string::npos) << r.message;
        for (const std::string& m : c.mentions)
            EXPECT_NE(r.message.find(m), std::string::npos) << "'" << m << "' in: " << r.message;
    }
}

// Names each test after its row instead of its position, so adding a row in the middle doesn't
// rename the later tests.
INSTANTIATE_TEST_SUITE_P(DiscSet, DiscSetTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every track of the sample sets, in order, as the indexes list them.
TEST(DiscSet, ListsEveryTrackOfTheSampleSets) {
    // Both tuples deduce to the same type, two character pointers and a vector, which the braced
    // list requires. One loop can check both formats because the two sample sets have the same
    // layout.
    for (const auto& [name, text, files] :
         {std::tuple{"disc.gdi", kGdi, kGdiFiles}, std::tuple{"Game.cue", kCue, kCueFiles}}) {
        // Adds the index name to any failure in this pass, as the checks below are the same for
        // both formats.
        SCOPED_TRACE(name);
        vt::TempDir dir;
        std::ofstream(dir.File(name), std::ios::binary) << text;
        for (const TrackFile& f : files) vt::MakeImage(dir.File(f.name), f.size, {});
        const DiscSetResult r = ResolveDiscSet(dir.File(name));
        ASSERT_TRUE(r.Ok()) << r.message;
        // Must hold before the loop, which reads three elements without a bounds check.
        ASSERT_EQ(r.tracks.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.tracks[i].number, int(i) + 1);
            // Index 1 is the audio track between two data tracks. Index 2 alone lies in the
            // high-density area, which is why it is chosen over the data track at index 0.
            EXPECT_EQ(r.tracks[i].data, i != 1);
            EXPECT_EQ(r.tracks[i].highDensity, i == 2);
            EXPECT_EQ(r.tracks[i].file, files[i].name);
        }
    }
}

// A relative index path keeps its track paths relative to the same folder.
TEST(DiscSet, RelativeIndexPathResolvesNextToIt) {
    vt::TempDir dir;
    fs::create_directory(dir.Path() / "sets");
    std::ofstream(dir.File("sets/disc.gdi"), std::ios::binary) << kGdi;
    // Creates just the boot track, with a single sector, which is all the resolver needs to
    // succeed.
    vt::MakeImage(dir.File("sets/track03.bin"), kRaw, {});
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is changed for the one call that
    // needs it.
    fs::current_path(dir.Path());
    const DiscSetResult r = ResolveDiscSet("sets/disc.gdi");
    // Restored before the ASSERT, which returns from the test on failure and would otherwise leave
    // later tests running in the temporary folder.
    fs::current_path(before);
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(r.chosen.path, "sets/track03.bin");
}

// A path and the kind its name alone must give; the test creates none of these files.
struct KindCase {
    const char* path;
    DiscIndexKind kind;
};

TEST(DiscSet, KindFollowsTheExtensionInAnyCase) {
    // The last extension decides, so "f.gdi.bin" is not an index. "gdi" has no dot and therefore
    // no extension, and "g.cue/" ends in a slash, so it names a folder.
    const KindCase cases[] = {{"a.gdi", DiscIndexKind::Gdi},      {"/x/B.GdI", DiscIndexKind::Gdi},
                              {"c.cue", DiscIndexKind::Cue},      {"d.CUE", DiscIndexKind::Cue},
                              {"e.bin", DiscIndexKind::None},     {"gdi", DiscIndexKind::None},
                              {"f.gdi.bin", DiscIndexKind::None}, {"g.cue/", DiscIndexKind::None}};
    for (const KindCase& c : cases) EXPECT_EQ(DiscIndexKindOf(c.path), c.kind) << c.path;
}

// The chosen file opens as any image does: the header at the start of the raw track's first
// sector, after its 16 bytes of sync, address and mode.
TEST(DiscSet, ChosenTrackLocatesItsHeaderLikeAPlainImage) {
    vt::TempDir dir;
    std::ofstream(dir.File("disc.gdi"), std::ios::binary) << kGdi;
    std::string sector(kRaw, '\0');
    // The sync pattern is a zero byte, ten 0xFF bytes and another zero. The explicit length of 12
    // is needed because the string would otherwise end at its first byte, which is NUL.
    sector.replace(0, 12, std::string("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12));
    sector.replace(16, 256, vt::HeaderBlock());
    // The pair gives the offset and the bytes to place there: the sector opens track 3, so its
    // header starts at byte 16.
    vt::MakeImage(dir.File("track03.bin"), 8 * kRaw, {{0, sector}});
    // A decoy: track 1 holds the same sector one sector further in, with its header at 2352 + 16 =
    // 2368. The offset checked at the end therefore shows which of the two files was opened.
    vt::MakeImage(dir.File("track01.bin"), 8 * kRaw, {{kRaw, sector}});
    const DiscSetResult r = ResolveDiscSet(dir.File("disc.gdi"));
    ASSERT_TRUE(r.Ok()) << r.message;
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(r.chosen.path, LocateOptions{true, nullptr}),
              LocateOutcome::Located);
    EXPECT_EQ(header.HeaderOffset(), 16);
}

}  // namespace
