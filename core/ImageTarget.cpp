/*
 * Opens the thing a name stands for and reports the outcome as a status, a message and an OS
 * error. OpenTarget picks one of three routes: a container format that claims the name, a disc
 * index, or a plain file. The first two copy their tracks into one common list, build a CDisc
 * around it and open the boot track with CDisc::OpenTrack, the call that also serves later
 * requests for other tracks. Plain files and the track files of a set both end in OpenFile, so
 * they fail with the same wording.
 */
#include "ImageTarget.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "DiscSet.h"
#include "Utf8Path.h"

namespace fs = std::filesystem;

namespace {

// A container's track image, keeping the container alive for as long as it is used: the
// store may hold the image long after the disc that opened it is gone.
class CContainerTrackImage final : public CImageFile {
public:
    CContainerTrackImage(std::shared_ptr<CContainer> container, std::unique_ptr<CImageFile> inner)
        : m_container(std::move(container)), m_inner(std::move(inner)) {}
    // Members are destroyed in reverse order of declaration, so m_inner would go first anyway; the
    // explicit reset keeps that order even if the fields are rearranged.
    ~CContainerTrackImage() override {
        m_inner.reset();  // before the container it reads from
    }

    // The forwarding methods use m_inner without a test, so it must not be null. CDisc::OpenTrack
    // checks that before it builds the wrapper.
    std::int64_t Size() override { return m_inner->Size(); }
    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        return m_inner->ReadAt(offset, buffer, size, got);
    }
    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        return m_inner->WriteAt(offset, buffer, size);
    }
    bool Commit() override { return m_inner->Commit(); }
    LockStatus LockForWrite(int timeoutMs) override { return m_inner->LockForWrite(timeoutMs); }
    void Unlock() override { m_inner->Unlock(); }
    int LastOsError() const override { return m_inner->LastOsError(); }
    CImageFile* Underlying() override { return m_inner->Underlying(); }

private:
    // Shared with the CDisc and with other open tracks of the same container; whichever holder
    // goes last frees it.
    std::shared_ptr<CContainer> m_container;
    std::unique_ptr<CImageFile> m_inner;
};

// Opens a plain file through the opener; when it cannot, says why from the file system and
// the error of that one attempt (never a second open).
OpenTrackResult OpenFile(const std::string& path, bool readOnly, const ImageOpener& opener) {
    OpenTrackResult r;
    // Fills r and moves it out, so it may be called once, as the function's return value. The move
    // is spelled out because r is captured by reference and its unique_ptr cannot be copied.
    auto fail = [&](int osError, const std::string& reason) {
        r.status = TargetStatus::Unopenable;
        r.osError = osError;
        r.message = "cannot open " + path + ": " + reason;
        return std::move(r);
    };
    std::error_code ec;
    // The error_code overload reports through ec instead of throwing. It follows symbolic links,
    // so a link to a regular file passes the checks below.
    const fs::file_status st = fs::status(Utf8Path(path), ec);
    if (!fs::exists(st)) {
        // exists() is also false when the status could not be determined, and then the system's
        // own reason is more useful than "no such file".
        if (ec && ec != std::errc::no_such_file_or_directory) return fail(ec.value(), ec.message());
        return fail(ENOENT, "no such file");
    }
    if (fs::is_directory(st)) return fail(EISDIR, "it is a directory");
    // Never opened otherwise: a FIFO or device would block or never end a search.
    if (!fs::is_regular_file(st)) return fail(0, "not a regular file");
    // Cleared so that a value left by some earlier call is not blamed for this failure. It is
    // saved right after the open, before building the message can change it. If it is still 0
    // then, the general wording at the end is used.
    errno = 0;
    r.image = opener ? opener(path, readOnly) : OpenImageFile(path, readOnly);
    const int e = errno;
    if (r.image) {
        r.status = TargetStatus::Ok;
        return r;
    }
    // The mode decides the hint: a write-protected file opened with readOnly false is reported as
    // having to be writable, which tells the user that reading might still work.
    if (e == EACCES || e == EPERM || e == EROFS)
        return fail(e, readOnly ? "permission denied (it must be readable)"
                                : "permission denied (it must be writable)");
    return fail(e, e ? std::strerror(e) : "it could not be opened");
}

// There is no default label, so a compiler can warn when a new status is left unmapped. The return
// after the switch makes such a value a failure, not Ok.
TargetStatus FromDiscSet(DiscSetStatus s) {
    switch (s) {
        case DiscSetStatus::Ok:
            return TargetStatus::Ok;
        case DiscSetStatus::IndexUnopenable:
            return TargetStatus::Unopenable;
        case DiscSetStatus::Malformed:
            return TargetStatus::Malformed;
        case DiscSetStatus::NoDataTrack:
            return TargetStatus::NoDataTrack;
        case DiscSetStatus::TrackMissing:
            return TargetStatus::TrackMissing;
        case DiscSetStatus::TrackUnreadable:
            return TargetStatus::TrackUnreadable;
        case DiscSetStatus::TrackShort:
            return TargetStatus::TrackShort;
        case DiscSetStatus::TrackIsIndex:
            return TargetStatus::TrackIsIndex;
        case DiscSetStatus::TrackOutside:
            return TargetStatus::TrackOutside;
    }
    return TargetStatus::Unopenable;
}

TargetStatus FromContainer(ContainerStatus s) {
    switch (s) {
        case ContainerStatus::Ok:
            return TargetStatus::Ok;
        case ContainerStatus::Unopenable:
            return TargetStatus::Unopenable;
        case ContainerStatus::Damaged:
            return TargetStatus::Damaged;
        case ContainerStatus::Unsupported:
            return TargetStatus::Unsupported;
        case ContainerStatus::NoDataTrack:
            return TargetStatus::NoDataTrack;
    }
    return TargetStatus::Unopenable;
}

// The line a malformed index's message names: it reads "<index> line <n>: ...".
int MalformedLine(const std::string& index, const std::string& message) {
    const std::string prefix = index + " line ";
    if (message.compare(0, prefix.size(), prefix) != 0) return 0;
    int line = 0;
    std::size_t i = prefix.size();
    // The bound is tested before a digit is added, so line reaches at most 999999999 and fits an
    // int. A longer number stops the loop on a digit, fails the colon test and gives 0.
    for (; i < message.size() && message[i] >= '0' && message[i] <= '9' && line < 100000000; ++i)
        line = line * 10 + (message[i] - '0');
    return i < message.size() && message[i] == ':' ? line : 0;
}

std::string FileName(const std::string& path) {
    return Utf8Path(path).filename().u8string();
}

OpenedTarget OpenSet(const std::string& named, const OpenTargetOptions& options) {
    OpenedTarget t;
    // OpenTarget has already ruled out DiscIndexKind::None, so whatever is not Gdi is taken as
    // Cue.
    t.kind = DiscIndexKindOf(named) == DiscIndexKind::Gdi ? TargetKind::Gdi : TargetKind::Cue;
    t.file = named;
    const DiscSetResult set = ResolveDiscSet(named, options.discSet);
    if (!set.Ok()) {
        t.status = FromDiscSet(set.status);
        t.message = set.message;
        if (t.status == TargetStatus::Malformed) t.line = MalformedLine(named, set.message);
        return t;
    }
    std::vector<TargetTrack> tracks;
    std::size_t boot = 0;
    for (const DiscTrack& d : set.tracks) {
        // tracks.size() is the index this track is about to get, so this must come before the
        // push_back. Choosing number 3 out of tracks 1, 2, 3 gives boot 2.
        if (d.number == set.chosen.number) boot = tracks.size();
        TargetTrack track;
        track.number = d.number;
        track.data = d.data;
        track.start = d.start;
        track.sectorSize = d.sectorSize;
        track.highDensity = d.highDensity;
        track.path = d.path;
        track.line = d.line;
        tracks.push_back(std::move(track));
    }
    // The null container makes CDisc::OpenTrack go by each track's path.
    t.disc = std::make_shared<CDisc>(t.kind, std::move(tracks), boot, options.readOnly,
                                     options.opener, nullptr);
    // tracks has been moved into the disc, so the boot track is copied back from there.
    t.track = t.disc->Tracks()[boot];
    t.hasTrack = true;
    t.file = t.track.path;
    t.displayName = FileName(t.track.path);
    // If this open fails, the disc and track stay filled in, so the caller can still name the
    // track and try others.
    OpenTrackResult opened = t.disc->OpenTrack(boot);
    t.status = opened.status;
    t.message = std::move(opened.message);
    t.osError = opened.osError;
    t.image = std::move(opened.image);
    return t;
}

OpenedTarget OpenContainer(const std::string& named, const CContainerFormat& format,
                           const OpenTargetOptions& options) {
    OpenedTarget t;
    t.kind = TargetKind::Container;
    t.file = named;
    t.containerFormat = format.Name();
    ContainerOpenResult opened = format.Open(named, options.readOnly);
    // Ok without a container also counts as a failure, reported as Damaged, because the code below
    // dereferences the container.
    if (opened.status != ContainerStatus::Ok || !opened.container) {
        t.status = opened.status != ContainerStatus::Ok ? FromContainer(opened.status)
                                                        : TargetStatus::Damaged;
        t.message = opened.message.empty() ? "cannot open " + named : opened.message;
        t.osError = opened.osError;
        return t;
    }
    const std::shared_ptr<CContainer> container = std::move(opened.container);
    std::vector<TargetTrack> tracks;
    for (std::size_t i = 0; i < container->Tracks().size(); ++i) {
        const ContainerTrack& c = container->Tracks()[i];
        TargetTrack track;
        track.number = c.number;
        track.data = c.data;
        track.start = c.startLba;
        track.sectorSize = c.sectorSize;
        track.highDensity = c.highDensity;
        // The position in the container's list, which CDisc::OpenTrack hands back to it. The
        // track's number cannot serve, as it need not match the position.
        track.containerIndex = int(i);
        tracks.push_back(track);
    }
    const std::size_t boot = container->BootTrack();
    // The range test comes first so that tracks[boot] is valid. It also catches a container with
    // no tracks, where boot 0 is not below size 0.
    if (boot >= tracks.size() || !tracks[boot].data) {
        t.status = TargetStatus::NoDataTrack;
        t.message = named + " holds no data track, so no boot header";
        return t;
    }
    // The read-only mode was already applied by format.Open, and the opener plays no part for
    // container tracks.
    t.disc = std::make_shared<CDisc>(t.kind, std::move(tracks), boot, options.readOnly,
                                     options.opener, container);
    t.track = t.disc->Tracks()[boot];
    t.hasTrack = true;
    t.displayName = FileName(named) + " track " + std::to_string(t.track.number);
    OpenTrackResult track = t.disc->OpenTrack(boot);
    t.status = track.status;
    t.message = std::move(track.message);
    t.osError = track.osError;
    t.image = std::move(track.image);
    return t;
}

}  // namespace

// A null container, not the kind, marks a disc whose tracks are files of their own. bootTrack is
// stored unchecked, so the caller must pass a valid index.
CDisc::CDisc(TargetKind kind, std::vector<TargetTrack> tracks, std::size_t bootTrack, bool readOnly,
             ImageOpener opener, std::shared_ptr<CContainer> container)
    : m_kind(kind),
      m_tracks(std::move(tracks)),
      m_bootTrack(bootTrack),
      m_readOnly(readOnly),
      m_opener(std::move(opener)),
      m_container(std::move(container)) {}

// Nothing is cached: each call opens the track again and gives the caller sole ownership of the
// resulting image.
OpenTrackResult CDisc::OpenTrack(std::size_t index) const {
    OpenTrackResult r;
    // index counts from 0 and the message from 1, so index 5 on a three-track disc reads "no track
    // 6". The status keeps its default, Unopenable.
    if (index >= m_tracks.size()) {
        r.message = "no track " + std::to_string(index + 1) + " on this disc";
        return r;
    }
    const TargetTrack& track = m_tracks[index];
    if (!m_container) return OpenFile(track.path, m_readOnly, m_opener);
    // containerIndex must not be -1 here, since the cast would turn it into a huge index.
    // OpenContainer sets it on every track it passes with a container.
    std::unique_ptr<CImageFile> inner =
        m_container->OpenTrack(static_cast<std::size_t>(track.containerIndex));
    if (!inner) {
        r.status = TargetStatus::Damaged;
        r.message = "track " + std::to_string(track.number) + " of the container cannot be read";
        return r;
    }
    r.status = TargetStatus::Ok;
    r.image = std::make_unique<CContainerTrackImage>(m_container, std::move(inner));
    return r;
}

OpenedTarget OpenTarget(const std::string& named, const OpenTargetOptions& options) {
    // The first format that claims the name decides: if its open fails, that failure is returned
    // and the name is not tried as an index or a plain file. Null entries are skipped.
    for (const CContainerFormat* format : options.containers)
        if (format && format->Claims(named)) return OpenContainer(named, *format, options);
    if (DiscIndexKindOf(named) != DiscIndexKind::None) return OpenSet(named, options);

    // A plain file gets no disc, track or display name, so hasTrack stays false.
    OpenedTarget t;
    t.kind = TargetKind::Plain;
    t.file = named;
    OpenTrackResult opened = OpenFile(named, options.readOnly, options.opener);
    t.status = opened.status;
    t.message = std::move(opened.message);
    t.osError = opened.osError;
    t.image = std::move(opened.image);
    return t;
}
