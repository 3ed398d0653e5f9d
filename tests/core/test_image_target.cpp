// Opening what the user named: a plain image, a .gdi or .cue set, a container format handed
// in by the caller, and every cause a failure reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "ImageTarget.h"
#include "TestImages.h"

namespace {

constexpr std::int64_t kRaw = 2352;

// ---- a container format held in memory, claiming ".fake" ----

// What a fake container holds and what was done to it.
struct FakeDisc {
    std::vector<ContainerTrack> tracks;
    std::vector<std::string> bytes;  // per track, as committed
    std::size_t boot = 0;
    // Counts Commit calls over all tracks of the disc.
    int commits = 0;
    // The mode of the latest Open call, kept so a test can see that the caller's readOnly reached
    // the format.
    bool lastOpenReadOnly = false;
};

// Works on a private copy of the track's bytes taken when it is opened. Writes change that copy,
// and Commit puts the whole copy back into the shared disc, so two open tracks on one index would
// not see each other's pending writes.
class CFakeTrack final : public CImageFile {
public:
    // The bytes are copied through m_disc, because the disc parameter has already been moved from.
    // This relies on m_disc and m_index being declared before m_pending. The index is not checked
    // here; OpenTrack does that.
    CFakeTrack(std::shared_ptr<FakeDisc> disc, std::size_t index, bool readOnly)
        : m_disc(std::move(disc)),
          m_index(index),
          m_readOnly(readOnly),
          m_pending(m_disc->bytes[index]) {}
    std::int64_t Size() override { return std::int64_t(m_pending.size()); }
    // Reading at or past the end is not an error: it returns Ok with got at 0. A read that crosses
    // the end is cut short, so callers must use got and not the size they asked for. Only a
    // negative offset fails.
    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        got = 0;
        if (offset < 0) return ReadStatus::Error;
        if (offset >= Size()) return ReadStatus::Ok;
        // For a track of 100 bytes, asking for 50 at offset 80 gives min(50, 20) = 20.
        got = std::min<std::size_t>(size, std::size_t(Size() - offset));
        std::memcpy(buffer, m_pending.data() + offset, got);
        return ReadStatus::Ok;
    }
    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        // A write must fit wholly inside the track, as the track never grows. One that would cross
        // the end is refused without writing its first part.
        if (m_readOnly || offset < 0 || offset + std::int64_t(size) > Size()) return false;
        std::memcpy(&m_pending[std::size_t(offset)], buffer, size);
        return true;
    }
    bool Commit() override {
        m_disc->bytes[m_index] = m_pending;
        ++m_disc->commits;
        return true;
    }

private:
    std::shared_ptr<FakeDisc> m_disc;
    std::size_t m_index;
    bool m_readOnly;
    std::string m_pending;  // writes stay here until Commit
};

// Each track it opens gets its own share of the disc, not a pointer to this container, so a track
// stays usable after the container is destroyed.
class CFakeContainer final : public CContainer {
public:
    CFakeContainer(std::shared_ptr<FakeDisc> disc, bool readOnly)
        : m_disc(std::move(disc)), m_readOnly(readOnly) {}
    // The reference points into the shared disc, so it stays valid only while something still
    // holds that disc.
    const std::vector<ContainerTrack>& Tracks() const override { return m_disc->tracks; }
    std::size_t BootTrack() const override { return m_disc->boot; }
    std::unique_ptr<CImageFile> OpenTrack(std::size_t index) override {
        if (index >= m_disc->tracks.size()) return nullptr;
        return std::make_unique<CFakeTrack>(m_disc, index, m_readOnly);
    }

private:
    std::shared_ptr<FakeDisc> m_disc;
    bool m_readOnly;
};

class CFakeFormat final : public CContainerFormat {
public:
    explicit CFakeFormat(std::shared_ptr<FakeDisc> disc) : m_disc(std::move(disc)) {}
    const char* Name() const override { return "FAKE"; }
    // The length test comes first because size() - 5 would wrap around for a shorter path. The
    // comparison is case-sensitive, so "disc.FAKE" is not claimed.
    bool Claims(const std::string& path) const override {
        return path.size() >= 5 && path.compare(path.size() - 5, 5, ".fake") == 0;
    }
    // Never touches the file system, so paths such as /nowhere/disc.fake open as well as real
    // ones. The word "damaged" anywhere in the path selects the failure. The mode is recorded
    // before that test, so a failed open records it too.
    ContainerOpenResult Open(const std::string& path, bool readOnly) const override {
        ContainerOpenResult r;
        m_disc->lastOpenReadOnly = readOnly;
        if (path.find("damaged") != std::string::npos) {
            r.status = ContainerStatus::Damaged;
            r.message = path + " is cut short";
            return r;
        }
        r.status = ContainerStatus::Ok;
        r.container = std::make_unique<CFakeContainer>(m_disc, readOnly);
        return r;
    }

private:
    std::shared_ptr<FakeDisc> m_disc;
};

// A GD-ROM in the fake container: a low-density data track, audio, and the boot track.
std::shared_ptr<FakeDisc> FakeGdRom() {
    auto disc = std::make_shared<FakeDisc>();
    // The sector counts describe a disc much larger than the bytes held: track 1 claims 300
    // sectors but holds two. What matters to these tests is the track list and the start of the
    // boot track.
    disc->tracks = {{1, true, 0, 300, 2352, false},
                    {2, false, 450, 150, 2352, false},
                    {3, true, 45000, 2, 2352, true}};
    // The sixteen zero bytes stand where a raw sector has its sync and header, which puts the boot
    // header at offset 16, where the tests look for it.
    disc->bytes = {std::string(2 * kRaw, 'L'), std::string(kRaw, 'A'),
                   std::string(16, '\0') + vt::HeaderBlock() + std::string(kRaw, 'B')};
    // An index into tracks, counted from 0, so 2 is the track whose number is 3.
    disc->boot = 2;
    return disc;
}

// ---- the table ----

const char kGdi[] =
    "3\n"
    "1 0 4 2352 track01.bin 0\n"
    "2 600 0 2352 track02.raw 0\n"
    "3 45000 4 2352 track03.bin 0\n";

// One row holds both the folder to build and the result to expect from opening one name in it.
// Fields are filled by position, so a new field must be placed in the same spot in each row.
struct TargetCase {
    const char* name;
    const char* named;                         // what the user names, in the case's folder
    std::map<std::string, std::string> files;  // name -> contents ("/" for a folder)
    bool readOnly;
    TargetStatus status;
    TargetKind kind;
    const char* message;  // exact, with "@" for the folder; "" when Ok
    int line;             // of a malformed index
    int track;            // boot track number, 0 for none
    std::size_t tracks;   // on the disc
    const char* display;
};
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

// Must stay above kCases, whose rows copy it: objects in one source file are initialised in the
// order they are defined. The trailing kRaw bytes keep the file above the 2352 bytes an index
// calls for.
const std::string kTrack3 = std::string(16, '\0') + vt::HeaderBlock() + std::string(kRaw, 0);

const TargetCase kCases[] = {
    {"Plain",
     "game.cdi",
     {{"game.cdi", vt::HeaderBlock()}},
     false,
     TargetStatus::Ok,
     TargetKind::Plain,
     "",
     0,
     0,
     0,
     ""},
    {"Gdi",
     "disc.gdi",
     {{"disc.gdi", kGdi},
      {"track01.bin", std::string(kRaw, 'L')},
      {"track02.raw", std::string(kRaw, 'A')},
      {"track03.bin", kTrack3}},
     false,
     TargetStatus::Ok,
     TargetKind::Gdi,
     "",
     0,
     3,
     3,
     "track03.bin"},
    {"Cue",
     "Disc.CUE",
     {{"Disc.CUE",
       "FILE \"Track 1.raw\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "REM HIGH-DENSITY AREA\nFILE \"Track 2.bin\" BINARY\n  TRACK 02 MODE1/2352\n"
       "    INDEX 01 00:00:00\n"},
      {"Track 1.raw", std::string(kRaw, 'A')},
      {"Track 2.bin", kTrack3}},
     true,
     TargetStatus::Ok,
     TargetKind::Cue,
     "",
     0,
     2,
     2,
     "Track 2.bin"},
    {"Missing",
     "none.bin",
     {},
     true,
     TargetStatus::Unopenable,
     TargetKind::Plain,
     "cannot open @none.bin: no such file",
     0,
     0,
     0,
     ""},
    {"Folder",
     "dir.iso",
     {{"dir.iso", "/"}},
     true,
     TargetStatus::Unopenable,
     TargetKind::Plain,
     "cannot open @dir.iso: it is a directory",
     0,
     0,
     0,
     ""},
    {"IndexFolder",
     "dir.cue",
     {{"dir.cue", "/"}},
     true,
     TargetStatus::Unopenable,
     TargetKind::Cue,
     "cannot open @dir.cue: it is a directory",
     0,
     0,
     0,
     ""},
    {"MalformedLine",
     "bad.gdi",
     {{"bad.gdi", "2\n1 0 4 2352 a.bin 0\n2 45000 x 2352 b.bin 0\n"}},
     true,
     TargetStatus::Malformed,
     TargetKind::Gdi,
     "@bad.gdi line 3: expected track number, start sector, type, sector size, file name and "
     "offset; not a valid index",
     3,
     0,
     0,
     ""},
    {"TrackMissing",
     "disc.gdi",
     {{"disc.gdi", kGdi}, {"track01.bin", std::string(kRaw, 'L')}},
     true,
     TargetStatus::TrackMissing,
     TargetKind::Gdi,
     "missing track file @track03.bin (track 3, @disc.gdi line 4)",
     0,
     0,
     0,
     ""},
    {"TrackShort",
     "disc.gdi",
     {{"disc.gdi", kGdi}, {"track03.bin", std::string(100, 'B')}},
     true,
     TargetStatus::TrackShort,
     TargetKind::Gdi,
     "track file @track03.bin (track 3, @disc.gdi line 4) holds 100 bytes; the index calls for "
     "at least 2352",
     0,
     0,
     0,
     ""},
    {"NoDataTrack",
     "audio.gdi",
     {{"audio.gdi", "1\n1 0 0 2352 a.raw 0\n"}},
     true,
     TargetStatus::NoDataTrack,
     TargetKind::Gdi,
     "@audio.gdi lists no data track, so no boot header",
     0,
     0,
     0,
     ""},
    {"Container",
     "disc.fake",
     {},
     false,
     TargetStatus::Ok,
     TargetKind::Container,
     "",
     0,
     3,
     3,
     "disc.fake track 3"},
    {"ContainerDamaged",
     "damaged.fake",
     {},
     true,
     TargetStatus::Damaged,
     TargetKind::Container,
     "@damaged.fake is cut short",
     0,
     0,
     0,
     ""},
};

// Builds a new string in one pass, so an '@' inside the folder's own name is not expanded again.
std::string Expand(const std::string& text, const std::string& folder) {
    std::string out;
    for (const char c : text) out += c == '@' ? folder : std::string(1, c);
    return out;
}

class OpenTargetTable : public ::testing::TestWithParam<TargetCase> {};

// Builds the row's folder, opens the named target, and compares the fields that hold for success
// and failure alike. Failed rows end there; for the rest, the image is read and written to prove
// it is the boot track in the requested mode.
TEST_P(OpenTargetTable, OpensOrSaysWhy) {
    const TargetCase& c = GetParam();
    vt::TempDir dir;
    for (const auto& [name, contents] : c.files) {
        if (contents == "/")
            vt::fs::create_directory(dir.File(name));
        else
            vt::MakeImage(dir.File(name), std::int64_t(contents.size()), {{0, contents}});
    }
    const auto disc = FakeGdRom();
    const CFakeFormat fake(disc);
    OpenTargetOptions options;
    options.readOnly = c.readOnly;
    // The options hold a plain pointer, so the format must outlive the call to OpenTarget.
    options.containers = {&fake};
    const std::string named = dir.File(c.named);
    // An empty name gives the folder with its separator, so "@none.bin" expands to the same text
    // as dir.File("none.bin").
    const std::string folder = dir.File("");

    const OpenedTarget t = OpenTarget(named, options);
    EXPECT_EQ(t.status, c.status);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.message, Expand(c.message, folder));
    EXPECT_EQ(t.line, c.line);
    EXPECT_EQ(t.displayName, c.display);
    EXPECT_EQ(t.hasTrack, c.track != 0);
    if (c.track) {
        EXPECT_EQ(t.track.number, c.track);
    }
    // A target without a disc counts as 0 tracks, which is what the plain row and the failed rows
    // expect.
    EXPECT_EQ(t.disc ? t.disc->Tracks().size() : 0u, c.tracks);
    EXPECT_EQ(t.image != nullptr, t.Ok());
    // The system error is checked for plain files; the row for a folder named as an index is
    // compared by status and message.
    if (c.status == TargetStatus::Unopenable && c.kind == TargetKind::Plain) {
        EXPECT_NE(t.osError, 0);
    }
    if (!t.Ok()) return;

    // The image holds the boot track's bytes and takes writes only when opened read-write.
    std::string head(16 + vt::kSig.size(), '\0');
    std::size_t got = 0;
    ASSERT_EQ(t.image->ReadAt(0, reinterpret_cast<unsigned char*>(&head[0]), head.size(), got),
              ReadStatus::Ok);
    // The plain image starts directly with the header, while the others have 16 bytes before it.
    const std::size_t at = c.kind == TargetKind::Plain ? 0 : 16;
    EXPECT_EQ(head.substr(at, vt::kSig.size()), vt::kSig);
    const unsigned char byte = 'W';
    // Comes after the read, as it overwrites a byte. In the read-only rows the write must be
    // refused.
    EXPECT_EQ(t.image->WriteAt(200, &byte, 1), !c.readOnly);
    if (c.kind == TargetKind::Container) {
        EXPECT_EQ(t.file, named);
        EXPECT_EQ(t.containerFormat, "FAKE");
        EXPECT_EQ(t.StorePath(), "");
        EXPECT_EQ(disc->lastOpenReadOnly, c.readOnly);
    } else {
        // A container's boot track is no file of its own, so its store path is empty. For plain
        // images and sets it is the file that was opened.
        EXPECT_EQ(t.StorePath(), t.file);
    }
    if (c.kind == TargetKind::Gdi || c.kind == TargetKind::Cue) {
        // For a set, file names the boot track's file and not the index the user gave.
        EXPECT_EQ(t.file, t.track.path);
    }
}

INSTANTIATE_TEST_SUITE_P(Core, OpenTargetTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TargetCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- beyond the boot track ----

// A set's disc opens its other tracks later: the low-density data track of a GD-ROM, in the
// mode the disc was opened in.
TEST(OpenTarget, SetOpensItsOtherTracks) {
    vt::TempDir dir;
    // The size leaves out the terminating NUL, which would otherwise become part of the index.
    // Opening succeeds without track02.raw because that file is needed only when its own track is
    // opened.
    vt::MakeImage(dir.File("disc.gdi"), std::int64_t(sizeof kGdi - 1), {{0, kGdi}});
    vt::MakeImage(dir.File("track01.bin"), kRaw, {{0, "LOW"}});
    vt::MakeImage(dir.File("track03.bin"), std::int64_t(kTrack3.size()), {{0, kTrack3}});
    OpenTargetOptions options;
    options.readOnly = true;
    const OpenedTarget t = OpenTarget(dir.File("disc.gdi"), options);
    ASSERT_TRUE(t.Ok()) << t.message;
    // Position 2 is track number 3. Its line is 4 because the first line of a .gdi holds the track
    // count.
    ASSERT_EQ(t.disc->BootTrack(), 2u);
    EXPECT_TRUE(t.disc->Tracks()[2].highDensity);
    EXPECT_EQ(t.disc->Tracks()[2].line, 4);
    EXPECT_EQ(t.disc->Tracks()[1].data, false);

    OpenTrackResult low = t.disc->OpenTrack(0);
    ASSERT_EQ(low.status, TargetStatus::Ok);
    unsigned char bytes[3] = {};
    std::size_t got = 0;
    ASSERT_EQ(low.image->ReadAt(0, bytes, 3, got), ReadStatus::Ok);
    // Building the string from got rather than 3 makes a short read fail the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), got), "LOW");
    EXPECT_FALSE(low.image->WriteAt(0, bytes, 1));  // read-only, as the disc

    // The audio track's file was never made: that open says so, the others are untouched.
    const OpenTrackResult audio = t.disc->OpenTrack(1);
    EXPECT_EQ(audio.status, TargetStatus::Unopenable);
    EXPECT_EQ(audio.message, "cannot open " + dir.File("track02.raw") + ": no such file");
    // The disc has positions 0 to 2, so 3 is past the end and must give a status, not a crash.
    EXPECT_EQ(t.disc->OpenTrack(3).status, TargetStatus::Unopenable);
}

// The opener that refused says why through errno; the message follows the mode asked.
TEST(OpenTarget, RefusedOpenNamesTheOsError) {
    vt::TempDir dir;
    // The file has to exist; otherwise the failure could be "no such file" and not the opener's
    // refusal.
    vt::MakeImage(dir.File("locked.bin"), 64, {});
    for (const bool readOnly : {true, false}) {
        OpenTargetOptions options;
        options.readOnly = readOnly;
        options.opener = [](const std::string&, bool) -> std::unique_ptr<CImageFile> {
            // Set just before returning, since errno is how an opener passes its cause on. Faking
            // the refusal also makes the test independent of the rights of the user who runs it.
            errno = EACCES;
            return nullptr;
        };
        const OpenedTarget t = OpenTarget(dir.File("locked.bin"), options);
        EXPECT_EQ(t.status, TargetStatus::Unopenable);
        EXPECT_EQ(t.osError, EACCES);
        EXPECT_EQ(t.message, "cannot open " + dir.File("locked.bin") + ": permission denied" +
                                 (readOnly ? " (it must be readable)" : " (it must be writable)"));
    }
}

// A container's track keeps its container alive after the target and disc are gone, and
// its writes reach the container only on Commit.
// A set's track outside the index's folder is refused with its own status, and opened when the
// options allow it.
TEST(OpenTarget, TrackOutsideTheIndexFolderOnlyWhenAllowed) {
    vt::TempDir dir;
    vt::MakeImage(dir.File("track.bin"), 2048, {{0, vt::HeaderBlock()}});
    vt::fs::create_directory(dir.File("sets"));
    const std::string cue =
        "FILE \"../track.bin\" BINARY\n  TRACK 01 MODE1/2048\n"
        "    INDEX 01 00:00:00\n";
    vt::MakeImage(dir.File("sets/game.cue"), std::int64_t(cue.size()), {{0, cue}});
    for (const bool allow : {false, true}) {
        OpenTargetOptions options;
        options.readOnly = true;
        options.discSet.allowOutside = allow;
        const OpenedTarget t = OpenTarget(dir.File("sets/game.cue"), options);
        EXPECT_EQ(t.status, allow ? TargetStatus::Ok : TargetStatus::TrackOutside) << t.message;
        EXPECT_EQ(t.image != nullptr, allow);
        // The opened path may still contain "sets/..", so it is normalised before the comparison.
        if (allow) EXPECT_EQ(vt::fs::weakly_canonical(t.file), dir.Path() / "track.bin");
    }
}

TEST(OpenTarget, ContainerTrackOutlivesItsDiscAndCommitsOnRequest) {
    const auto disc = FakeGdRom();
    const CFakeFormat fake(disc);
    OpenTargetOptions options;
    options.containers = {&fake};
    std::unique_ptr<CImageFile> image;
    {
        // The inner scope destroys the target, its disc and its container, while the moved image
        // lives on with its share of the fake disc.
        OpenedTarget t = OpenTarget("/nowhere/disc.fake", options);
        ASSERT_TRUE(t.Ok()) << t.message;
        image = std::move(t.image);
    }
    const unsigned char title[] = "NEW";
    // The array also holds a NUL, so the length 3 is given explicitly. The title is at 0x80 in the
    // header, which itself starts at 16.
    ASSERT_TRUE(image->WriteAt(16 + 0x80, title, 3));
    // Before Commit the shared disc must still hold the old title; the new one exists only in the
    // track's pending copy.
    EXPECT_EQ(disc->bytes[2].substr(16 + 0x80, 3), vt::HeaderBlock().substr(0x80, 3));
    ASSERT_TRUE(image->Commit());
    EXPECT_EQ(disc->commits, 1);
    EXPECT_EQ(disc->bytes[2].substr(16 + 0x80, 3), "NEW");
}

// The store searches an image it is handed; a null one is an open that failed.
TEST(OpenTarget, StoreLocatesInTheImageHanded) {
    const auto disc = FakeGdRom();
    const CFakeFormat fake(disc);
    OpenTargetOptions options;
    options.containers = {&fake};
    OpenedTarget t = OpenTarget("/nowhere/disc.fake", options);
    ASSERT_TRUE(t.Ok());
    CBootHeader header;
    std::vector<std::string> reported;
    header.SetReporter([&](const std::string& m) { reported.push_back(m); });
    // The image is moved in, so the store owns it from here on. The empty store path does not stop
    // it, because it searches the image it was given and has no need to open a file.
    EXPECT_EQ(header.Locate(std::move(t.image), t.StorePath()), LocateOutcome::Located);
    EXPECT_EQ(header.HeaderOffset(), 16);
    EXPECT_TRUE(reported.empty());

    // Handing over null after a success must also drop the image located earlier: the store ends
    // up closed and reports exactly one message.
    EXPECT_EQ(header.Locate(nullptr, "/nowhere/x.bin"), LocateOutcome::OpenFailed);
    EXPECT_FALSE(header.IsOpen());
    EXPECT_EQ(reported, std::vector<std::string>{CBootHeader::kCantOpenMessage});
}

}  // namespace
