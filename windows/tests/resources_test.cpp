// Reads this executable's own resources (linked from resources/windows/clipsqueeze.rc) the way
// Windows does: the icon group through the icon loader, the version block through the version
// API, the manifest as the loader finds it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

#pragma pack(push, 2)
// Finds resources in the running executable and compares them with fixed values. The two packed
// structs are laid over the icon group's bytes, and each entry's id then leads to a second lookup
// for the image itself. The remaining tests go through the system's icon and version calls or
// search the manifest as text. Packing to 2 keeps an entry at 14 bytes instead of 16 and puts the
// first at offset 6, which the overlay depends on.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colour_count;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes_in_resource;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
    // Stands for `count` entries that follow one another in the resource; the declared length of
    // one only marks where they begin.
    GroupIconEntry entries[1];
};
#pragma pack(pop)

// A null module means the executable itself. The view points into the loaded module, so the caller
// frees nothing, and a resource that is not found gives an empty view.
std::string_view resource_bytes(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(nullptr, name, type);
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

TEST(ExecutableResources, IconGroupHoldsSixPngImagesInOrder) {
    const auto group =
        resource_bytes(MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    // The three words before the entries take six bytes and must be there before `count` is read.
    ASSERT_GE(group.size(), 6u);
    const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
    ASSERT_EQ(header->count, 6);
    const int sizes[] = {32, 16, 24, 48, 64, 256};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(sizes[i]);
        const GroupIconEntry& entry = header->entries[i];
        // The width is a single byte, so 256 cannot be stored and is written as 0.
        EXPECT_EQ(entry.width == 0 ? 256 : entry.width, sizes[i]);
        EXPECT_EQ(entry.bit_count, 32);
        const auto image =
            resource_bytes(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3)); // RT_ICON
        // The first eight bytes of a PNG file. A missing image gives an empty view, which fails
        // the comparison without throwing.
        EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1A\n", 8));
    }
}

TEST(ExecutableResources, TheIconLoaderFindsEachSize) {
    for (const int size : {16, 32, 256}) {
        SCOPED_TRACE(size);
        // Loaded without LR_SHARED, so this icon belongs to the test and has to be destroyed
        // below.
        HICON icon = static_cast<HICON>(LoadImageW(
            GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        // GetIconInfo makes new bitmaps for colour and mask, and both must be deleted by the
        // caller.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

TEST(ExecutableResources, VersionBlockIsLanguageNeutralUnicode) {
    wchar_t self[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    ASSERT_NE(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, block.data()));

    // The pointers that VerQueryValueW hands out lead into `block`, so it must outlive them.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word is the major and the low word the minor number: 0x00010000 is 1.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are one pair of language and code page; a second translation would make it eight.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0000); // LANG_NEUTRAL
    EXPECT_EQ(translation[1], 1200);   // Unicode

    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileVersion", L"1.0.0"},       {L"ProductVersion", L"1.0.0"},
        {L"ProductName", L"ClipSqueeze"}, {L"FileDescription", L"ClipSqueeze"},
        {L"CompanyName", L"clipsqueeze"},
    };
    for (const auto& [key, value] : strings) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(key)));
        wchar_t* text = nullptr;
        // The folder name is that pair in hex: language 0000, then 04b0, which is 1200.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + key;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length));
        EXPECT_EQ(std::wstring(text), value);
    }
}

TEST(ExecutableResources, ManifestAsksForCommonControlsSix) {
    const auto manifest = resource_bytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_FALSE(manifest.empty());
    // A plain text match: other spacing or attribute order fails too.
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" "
                            "processorArchitecture=\"*\""),
              std::string_view::npos);
    EXPECT_NE(manifest.find("language=\"*\""), std::string_view::npos);
}

} // namespace
