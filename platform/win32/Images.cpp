// The XPM pictures of the resource table as GDI bitmaps, icons and tool-bar image lists.
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "Win32Backend.h"
#include "Xpm.h"

namespace {

std::uint32_t ArgbOf(COLORREF colour) {
    return 0xFF000000u | (std::uint32_t(GetRValue(colour)) << 16) |
           (std::uint32_t(GetGValue(colour)) << 8) | std::uint32_t(GetBValue(colour));
}

// A monochrome mask, 1 where the picture is see-through; rows padded to 16 bits as
// CreateBitmap wants them.
HBITMAP MaskOf(const XpmImage& image) {
    const std::size_t stride = std::size_t((image.width + 15) / 16) * 2;
    std::vector<unsigned char> bits(stride * std::size_t(image.height), 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if ((image.At(x, y) >> 24) == 0)
                bits[std::size_t(y) * stride + std::size_t(x / 8)] |=
                    static_cast<unsigned char>(0x80u >> (x % 8));
    return CreateBitmap(image.width, image.height, 1, 1, bits.data());
}

// The text of image id, and whether it parses into picture.
const ImageResource* ImageOf(int id) {
    return AfxFindImage(id);
}
bool Parse(const ImageResource& image, XpmImage& picture) {
    return XpmParse(image.xpm, image.xpmLines, picture) == XpmResult::Ok;
}

// Handles live as long as the process; a table set later with other pictures gets its own,
// since the key is the picture's text rather than its id.
using TextKey = std::pair<const char* const*, std::size_t>;
TextKey KeyOf(const ImageResource& image) {
    return {image.xpm, image.xpmLines};
}
std::mutex g_cacheMutex;
std::map<TextKey, HBITMAP> g_bitmaps;
std::map<TextKey, HICON> g_icons;
std::map<std::tuple<TextKey, int, int>, HIMAGELIST> g_imageLists;

}  // namespace

HBITMAP AfxBitmapFromXpm(const XpmImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;  // top-down, as the XPM rows come
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return nullptr;
    // 0xAARRGGBB in memory is B, G, R, A: the DIB's own order. The reader's colours are either
    // opaque or all zero, which is already premultiplied.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) out[i] = image.pixels[i];
    GdiFlush();
    return bitmap;
}

HICON AfxIconFromXpm(const XpmImage& image) {
    HBITMAP colour = AfxBitmapFromXpm(image);
    if (!colour) return nullptr;
    HBITMAP mask = MaskOf(image);
    HICON icon = nullptr;
    if (mask) {
        ICONINFO info{};
        info.fIcon = TRUE;
        info.hbmMask = mask;
        info.hbmColor = colour;
        icon = CreateIconIndirect(&info);  // copies both bitmaps
        DeleteObject(mask);
    }
    DeleteObject(colour);
    return icon;
}

HIMAGELIST AfxImageListFromXpm(const XpmImage& strip, int w, int h, COLORREF transparent) {
    if (w <= 0 || h <= 0 || strip.width < w || strip.height < h) return nullptr;
    const int count = strip.width / w;
    // The top h rows of whole pictures, with the see-through colour cleared.
    XpmImage pictures;
    pictures.width = count * w;
    pictures.height = h;
    pictures.pixels.reserve(std::size_t(pictures.width) * std::size_t(h));
    const std::uint32_t clear = ArgbOf(transparent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < pictures.width; ++x) {
            const std::uint32_t pixel = strip.At(x, y);
            pictures.pixels.push_back(pixel == clear ? 0u : pixel);
        }
    HBITMAP colour = AfxBitmapFromXpm(pictures);
    HBITMAP mask = colour ? MaskOf(pictures) : nullptr;
    HIMAGELIST list = nullptr;
    if (colour && mask) {
        list = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, count, 0);
        if (list && ImageList_Add(list, colour, mask) < 0) {
            ImageList_Destroy(list);
            list = nullptr;
        }
    }
    if (mask) DeleteObject(mask);
    if (colour) DeleteObject(colour);
    return list;
}

HBITMAP AfxBitmapFromImage(int id) {
    const ImageResource* image = ImageOf(id);
    return image ? AfxBitmapOf(*image) : nullptr;
}

HBITMAP AfxBitmapOf(const ImageResource& image) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    HBITMAP& bitmap = g_bitmaps[KeyOf(image)];
    XpmImage picture;
    if (!bitmap && Parse(image, picture)) bitmap = AfxBitmapFromXpm(picture);
    return bitmap;
}

HICON AfxIconFromImage(int id) {
    const ImageResource* image = ImageOf(id);
    if (!image) return nullptr;
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    HICON& icon = g_icons[KeyOf(*image)];
    XpmImage picture;
    if (!icon && Parse(*image, picture)) icon = AfxIconFromXpm(picture);
    return icon;
}

HIMAGELIST AfxImageListFromImage(int id, int w, int h) {
    const ImageResource* image = ImageOf(id);
    return image ? AfxImageListOf(*image, w, h) : nullptr;
}

HIMAGELIST AfxImageListOf(const ImageResource& image, int w, int h) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    HIMAGELIST& list = g_imageLists[std::make_tuple(KeyOf(image), w, h)];
    XpmImage picture;
    if (!list && Parse(image, picture))
        list = AfxImageListFromXpm(picture, w, h, RGB(192, 192, 192));
    return list;
}
