/*
 * Turns a hunk's codec tag and size into a ready codec. Tags that code the hunk as one stream are
 * tried first and take any size up to the limit; the CD tags come second, behind a check that the
 * hunk is made of whole frames. An unknown tag or unusable size gives null.
 */
#include "CdCodecs.h"
#include "CdFrame.h"
#include "Codec.h"
#include "PlainCodec.h"

std::unique_ptr<CHunkCodec> MakeHunkCodec(std::uint32_t tag, std::uint32_t hunkBytes) {
    if (hunkBytes == 0 || hunkBytes > kMaxHunkBytes) return nullptr;
    switch (tag) {
        case hunktag::kZlib: return MakePlainCodec(hunkBytes, MakeDeflateCoder());
        case hunktag::kLzma: return MakePlainCodec(hunkBytes, MakeLzmaCoder(hunkBytes));
        case hunktag::kZstd: return MakePlainCodec(hunkBytes, MakeZstdCoder());
        default: break;
    }

    if (hunkBytes % cdframe::kFrameBytes != 0) return nullptr;
    // The sector stream's LZMA properties follow from its own size, not the hunk's.
    const auto sectorBytes = std::uint32_t(hunkBytes / cdframe::kFrameBytes * cdframe::kSectorBytes);
    switch (tag) {
        case hunktag::kCdZlib: return MakeCdCodec(hunkBytes, MakeDeflateCoder(), MakeDeflateCoder());
        // The LZMA coder gets the sector stream's size because its dictionary is derived from it.
        case hunktag::kCdLzma: return MakeCdCodec(hunkBytes, MakeLzmaCoder(sectorBytes), MakeDeflateCoder());
        case hunktag::kCdZstd: return MakeCdCodec(hunkBytes, MakeZstdCoder(), MakeZstdCoder());
        case hunktag::kCdFlac: return MakeCdFlacCodec(hunkBytes);
        default: return nullptr;
    }
}
