// vantor.exe's resources, carried by this test program too (same function, same files): the
// version Explorer shows, the icon, and the manifest with what it turns on at run time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Win.h"

namespace {

std::wstring OwnPath() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return path;
}

std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &size) || size == 0) return {};
    return std::wstring(static_cast<const wchar_t*>(value));
}

std::string Manifest() {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!found) return {};
    const HGLOBAL loaded = LoadResource(nullptr, found);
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
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD((1u << 16) | 1u));
    EXPECT_EQ(fixed->dwProductVersionMS, DWORD((1u << 16) | 1u));
}

TEST(VantorResources, IconGroup128IsTheProgramsIcon) {
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14)), nullptr);
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    EXPECT_NE(icon, nullptr);
}

struct ManifestCase {
    const char* name;
    const char* text;
};

class ManifestTable : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTable, AsksFor) {
    const std::string manifest = Manifest();
    ASSERT_FALSE(manifest.empty());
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
    redirected.cbSize = sizeof redirected;
    EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                         L"comctl32.dll", &redirected));
}

}  // namespace
