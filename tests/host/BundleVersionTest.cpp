// What Windows itself reads from the module file: the version resource shown in its properties
// and read by hosts and installers (fixed file version 0.3.0.0, product version left at zero, the
// strings of the US English, code page 1252 table), and the library name in its export table.

#include "ModuleUnderTest.h"
#include "NativePath.h"
#include "PluginModule.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Widens the path one character at a time, without a code page conversion, because the wide
// Windows functions below take UTF-16 strings.
std::wstring modulePath()
{
    const auto path = nativePath (moduleUnderTest());
    return std::wstring (path.begin(), path.end());
}

class BundleVersion : public testing::Test
{
protected:
    void SetUp() override
    {
        DWORD ignored = 0;
        // Zero means failure, for example a file with no version resource. The assertion then ends
        // SetUp and the test body doesn't run on an empty buffer.
        const auto size = GetFileVersionInfoSizeW (modulePath().c_str(), &ignored);
        ASSERT_GT (size, 0u);
        resource.resize (size);
        ASSERT_TRUE (GetFileVersionInfoW (modulePath().c_str(), 0, size, resource.data()));
    }

    std::wstring stringValue (const wchar_t* name)
    {
        // The table's name is language 0x0409 followed by code page 0x04E4, which is 1252 in
        // decimal. A string filed under another table comes back as "(missing)".
        const auto key = std::wstring (L"\\StringFileInfo\\040904E4\\") + name;
        void* value = nullptr;
        UINT length = 0;

        if (!VerQueryValueW (resource.data(), key.c_str(), &value, &length) || value == nullptr)
            return L"(missing)";

        // The value points into resource and ends with a null, so it is copied out up to there.
        return std::wstring (static_cast<const wchar_t*> (value));
    }

    // Filled by SetUp. VerQueryValueW returns pointers into this buffer, so it must not be resized
    // while one is in use.
    std::vector<char> resource;
};
} // namespace

TEST_F (BundleVersion, FixedVersionsAreTheFileVersionAndAZeroProductVersion)
{
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE (VerQueryValueW (resource.data(), L"\\", reinterpret_cast<void**> (&fixed), &length));
    ASSERT_NE (fixed, nullptr);

    // MAKELONG takes the low word first and the major number belongs in the high word, so MAKELONG
    // (3, 0) means major 0, minor 3.
    EXPECT_EQ (fixed->dwFileVersionMS, MAKELONG (3, 0)); // 0.3
    EXPECT_EQ (fixed->dwFileVersionLS, MAKELONG (0, 0)); // .0.0
    EXPECT_EQ (fixed->dwProductVersionMS, 0u);
    EXPECT_EQ (fixed->dwProductVersionLS, 0u);
}

TEST_F (BundleVersion, StringTableIsUsEnglishInCodePage1252)
{
    // Mirrors the resource's array of 16-bit pairs. Only the first pair is checked, which needs at
    // least four bytes.
    struct Translation
    {
        WORD language;
        WORD codePage;
    }* translations = nullptr;
    UINT length = 0;
    ASSERT_TRUE (VerQueryValueW (resource.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**> (&translations), &length));
    ASSERT_GE (length, sizeof (Translation));
    EXPECT_EQ (translations[0].language, 0x0409);
    EXPECT_EQ (translations[0].codePage, 1252);

    EXPECT_EQ (stringValue (L"CompanyName"), L"Corvessa");
    EXPECT_EQ (stringValue (L"FileDescription"), L"Halvane");
    EXPECT_EQ (stringValue (L"FileVersion"), L"0.3.0");
    EXPECT_EQ (stringValue (L"ProductName"), L"Halvane");
    EXPECT_EQ (stringValue (L"ProductVersion"), L"0.3.0");
}

TEST (BundleExports, ExportTableNamesTheLibraryAfterItsFile)
{
    // Must live to the end of the test: GetModuleHandleW only finds a module already loaded and
    // doesn't keep it loaded.
    PluginModule module (moduleUnderTest());
    const auto* image = reinterpret_cast<const unsigned char*> (GetModuleHandleW (modulePath().c_str()));
    ASSERT_NE (image, nullptr);

    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (image);
    // Addresses in the headers are offsets from the image base, so in a mapped module adding them
    // to image is enough. The 64-bit header type fits 64-bit modules only.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (image + dos->e_lfanew);
    const auto& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE (entry.VirtualAddress, 0u);

    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (image + entry.VirtualAddress);
    EXPECT_STREQ (reinterpret_cast<const char*> (image + exports->Name), "Halvane.vst3");
}
