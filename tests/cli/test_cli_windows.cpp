// vantor-cli.exe's resources: the version Explorer shows and the manifest Windows reads.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "CliRunner.h"

namespace {

// Looks up one named string in the version block already read into info. A name the block lacks,
// or an empty value, gives an empty string, so the caller's comparison fails instead of reading
// through a null pointer.
std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &size) || size == 0) return {};
    // VerQueryValueW points value into info itself; the copy stops at the terminating null and
    // outlives the buffer.
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(WindowsResources, VersionNamesTheProduct) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(clitest::kCliExe.c_str(), &ignored);
    // A size of 0 means no version data could be read, so nothing below could run.
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(clitest::kCliExe.c_str(), 0, size, info.data()));
    EXPECT_EQ(VersionString(info, L"ProductName"), L"Vantor");
    EXPECT_EQ(VersionString(info, L"ProductVersion"), L"1.1.0");
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"vantor-cli.exe");
    EXPECT_FALSE(VersionString(info, L"FileDescription").empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD((1u << 16) | 1u));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(0));
}

TEST(WindowsResources, ManifestAsksForUtf8AndNoElevation) {
    // Mapped as data only, so none of the program's code runs.
    const HMODULE exe = LoadLibraryExW(clitest::kCliExe.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr);
    const HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const HGLOBAL loaded = LoadResource(exe, found);
    // Copied by size, since resource data need not end in a null, and before FreeLibrary unmaps
    // the memory it lies in.
    const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                               SizeofResource(exe, found));
    FreeLibrary(exe);
    EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
    const HMODULE again = LoadLibraryExW(clitest::kCliExe.c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(again, nullptr);
    // Type 14 is an icon group, the resource that lists an icon's images.
    EXPECT_NE(FindResourceW(again, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr)
        << "no icon";
    FreeLibrary(again);
}

}  // namespace
