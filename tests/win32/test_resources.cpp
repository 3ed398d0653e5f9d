// vantor.exe's resources, carried by this test program too (same function, same files): the
// version Explorer shows, the icon, and the manifest with what it turns on at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Canvas.h"
#include "Win.h"

namespace {

// Reads the version block, the icon group and the manifest out of the running program and compares
// them with the expected values. The version is read through the program's own path; the icons and
// the manifest come from the module itself, which a null module handle stands for. The icon sizes
// are first listed from the group's directory, then each picture is built and drawn on a red
// Canvas, where red that remains means see-through. The manifest is searched as text, and its
// effect on the process is tested separately.
constexpr std::uint32_t kRed = 0xFF0000;

std::wstring OwnPath() {
    // Room for the longest path Windows can give. The call returns the length without the closing
    // null, and the string is cut to that; on failure the length is 0 and the path empty.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return path;
}

std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT size = 0;
    // The key names a single string table by language and code page, so a string kept under
    // another language is not found.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // A missing string comes back empty, so the comparison in the test fails and shows which one
    // it was.
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &size) || size == 0) return {};
    // The value points into info; the copy lets the result outlive that buffer.
    return std::wstring(static_cast<const wchar_t*>(value));
}

std::string Manifest() {
    // Type 24 is a manifest, and number 1 is the one Windows applies to a program when it starts.
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!found) return {};
    const HGLOBAL loaded = LoadResource(nullptr, found);
    // Resource data has no closing null, so the length comes from SizeofResource. The memory
    // belongs to the loaded module and is not freed.
    return std::string(static_cast<const char*>(LockResource(loaded)),
                       SizeofResource(nullptr, found));
}

TEST(VantorResources, VersionNamesTheProductAndItsVersion) {
    const std::wstring path = OwnPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    EXPECT_EQ(VersionString(info, L"ProductName"), L"Vantor");
    EXPECT_EQ(VersionString(info, L"FileDescription"), L"Vantor boot header editor");
    EXPECT_EQ(VersionString(info, L"ProductVersion"), L"1.1.0");
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"vantor.exe");
    EXPECT_EQ(VersionString(info, L"CompanyName"), L"the Vantor authors");
    EXPECT_EQ(VersionString(info, L"LegalCopyright"), L"Copyright (C) 2026 the Vantor authors");
    // Points into info after the query, so info has to stay alive while it is read.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    // The high word is the major and the low word the minor number: (1 << 16) | 1 = 0x00010001
    // means 1.1. The lower two parts of the version are not compared.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD((1u << 16) | 1u));
    EXPECT_EQ(fixed->dwProductVersionMS, DWORD((1u << 16) | 1u));
}

// The sizes in icon group 128, as the group's directory lists them (256 is written as 0).
std::vector<int> IconGroupSizes() {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14));
    if (!found) return {};
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
    const DWORD size = SizeofResource(nullptr, found);
    constexpr DWORD kHeader = 6, kEntry = 14;  // GRPICONDIR, GRPICONDIRENTRY
    if (!bytes || size < kHeader) return {};
    // The count is a little-endian word at bytes 4 and 5, after two other words.
    const unsigned count = unsigned(bytes[4] | (bytes[5] << 8));
    // Checked before the loop, so that no entry is read past the end: three entries need 6 + 3 *
    // 14 = 48 bytes.
    if (size < kHeader + count * kEntry) return {};
    std::vector<int> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = bytes + kHeader + i * kEntry;
        // Width and height are the entry's first two bytes. One byte cannot hold 256, but both are
        // then 0 and still compare equal.
        EXPECT_EQ(entry[0], entry[1]) << "a square picture";
        sizes.push_back(entry[0] ? entry[0] : 256);
    }
    return sizes;
}

TEST(VantorResources, IconGroup128HasEverySizeWindowsAsksFor) {
    const std::vector<int> sizes = IconGroupSizes();
    // Extra sizes and any order are accepted. If the group is missing, the list is empty and each
    // wanted size is reported.
    for (int wanted : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), wanted), sizes.end()) << wanted;
}

struct IconSizeCase {
    int side;
};

class IconSizeTable : public ::testing::TestWithParam<IconSizeCase> {};

// Each size is a picture of its own in the group (none scaled from another), drawn with the
// disc's see-through corners.
TEST_P(IconSizeTable, HasItsOwnPictureWithSeeThroughCorners) {
    const int side = GetParam().side;
    const HRSRC group = FindResourceW(nullptr, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr);
    auto* directory = static_cast<PBYTE>(LockResource(LoadResource(nullptr, group)));
    // This picks the best match, so for a missing size it returns the number of another picture
    // rather than 0. The comparison of the bitmap's size with side further down is what catches
    // that.
    const int id = LookupIconIdFromDirectoryEx(directory, TRUE, side, side, 0);
    ASSERT_NE(id, 0);
    const HRSRC picture = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
    ASSERT_NE(picture, nullptr);
    auto* bits = static_cast<PBYTE>(LockResource(LoadResource(nullptr, picture)));
    // The zeros for width and height, without LR_DEFAULTSIZE, keep the picture's own size. Passing
    // side would scale it, and the size check would prove nothing.
    HICON icon = CreateIconFromResourceEx(bits, SizeofResource(nullptr, picture), TRUE, 0x00030000,
                                          0, 0, 0);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof colour, &colour), 0);
    EXPECT_EQ(colour.bmWidth, side);
    EXPECT_EQ(colour.bmHeight, side);
    Canvas canvas(side, side, kRed);
    ASSERT_TRUE(DrawIconEx(canvas.Dc(), 0, 0, icon, side, side, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(canvas.Rgb(0, side - 1), kRed) << "bottom-left corner";
    // Multiplied before divided, to stay in whole numbers: side 16 gives (8, 13) and side 256
    // gives (128, 208), the same place on the disc. It shows that something was drawn, whatever
    // its colour.
    EXPECT_NE(canvas.Rgb(side / 2, side * 26 / 32), kRed) << "the disc";
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    DestroyIcon(icon);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconSizeTable,
                         ::testing::Values(IconSizeCase{16}, IconSizeCase{20}, IconSizeCase{24},
                                           IconSizeCase{32}, IconSizeCase{40}, IconSizeCase{48},
                                           IconSizeCase{64}, IconSizeCase{96}, IconSizeCase{128},
                                           IconSizeCase{256}),
                         [](const auto& info) { return std::to_string(info.param.side); });

struct ManifestCase {
    const char* name;
    const char* text;
};

class ManifestTable : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTable, AsksFor) {
    const std::string manifest = Manifest();
    ASSERT_FALSE(manifest.empty());
    // The text is compared letter by letter, with its spaces and quotes; the whole manifest is
    // printed on a failure.
    EXPECT_NE(manifest.find(GetParam().text), std::string::npos) << manifest;
}

const ManifestCase kManifestCases[] = {
    {"CommonControls6", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""},
    {"PerMonitorV2", ">PerMonitorV2, PerMonitor</dpiAwareness>"},
    {"OlderDpiFallback", ">true/pm</dpiAware>"},
    {"Utf8CodePage", ">UTF-8</activeCodePage>"},
    {"NoElevation", "level=\"asInvoker\""},
};

INSTANTIATE_TEST_SUITE_P(Manifest, ManifestTable, ::testing::ValuesIn(kManifestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VantorResources, ManifestTakesEffect) {
    // The ANSI code page is UTF-8, and comctl32 comes from the common controls 6 assembly.
    // (Wine's version 6 still reports 5.81 through DllGetVersion, so the loader is asked.)
    EXPECT_EQ(GetACP(), UINT(CP_UTF8));
    ACTCTX_SECTION_KEYED_DATA redirected{};
    // The call fails unless the structure's size is filled in.
    redirected.cbSize = sizeof redirected;
    // An entry for this name in the active context means the loader takes the DLL from an assembly
    // instead of the usual search. Flags of 0 ask for no context handle, so there is none to
    // release.
    EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                         L"comctl32.dll", &redirected));
}

}  // namespace
