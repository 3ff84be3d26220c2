// Every program carries the suite's resources: icon 1, the manifest, and the
// version block with its own description; and each is a windowed program,
// which shows no console when started.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "base/file_io.h"
#include "base/system_text.h"
#include "base/win_handle.h"
#include "support/program.h"

namespace orv::test {
namespace {

struct Program {
    const wchar_t* file;
    const wchar_t* description;
};

const Program PROGRAMS[] = {
    {L"orvindale.exe", L"Orvindale screen capture"},
    {L"orvindale-video.exe", L"Orvindale video recorder"},
    {L"uninstall.exe", L"Orvindale uninstaller"},
};

// The length comes from the resource's size, not a terminator, since a version block holds binary
// fields and zero characters between its strings. A resource that gives no pointer yields an empty
// text.
std::wstring resource_text(HMODULE module, HRSRC resource) {
    HGLOBAL loaded = LoadResource(module, resource);
    const auto* bytes = static_cast<const wchar_t*>(LockResource(loaded));
    return bytes ? std::wstring(bytes, SizeofResource(module, resource) / sizeof(wchar_t)) : std::wstring();
}

// The subsystem in the executable's PE header.
WORD subsystem_of(const std::wstring& path) {
    // Every early return gives 0, which is no windowed subsystem, so an unreadable or cut-off file
    // fails the caller's comparison.
    const auto bytes = read_file(path);
    if (!bytes || bytes->size() < sizeof(IMAGE_DOS_HEADER)) return 0;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes->data(), sizeof dos);
    const size_t at = static_cast<size_t>(dos.e_lfanew);
    // The whole NT header must fit behind its offset before it is copied: with the header at 128
    // and its 264 bytes, the file needs at least 392.
    if (bytes->size() < at + sizeof(IMAGE_NT_HEADERS64)) return 0;
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, bytes->data() + at, sizeof nt);
    return nt.OptionalHeader.Subsystem;
}

TEST(ProgramResources, EachProgramHasItsIconManifestAndVersionAndIsWindowed) {
    for (const auto& program : PROGRAMS) {
        SCOPED_TRACE(narrow(program.file));
        const std::wstring path = bin_folder() + program.file;
        // Mapped for its resources only, so none of the program's code runs. The subsystem is read
        // from the file itself instead.
        UniqueLibrary module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(module);
        EXPECT_NE(FindResourceW(module.get(), MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
        // Id 1 is where Windows looks for an executable's own manifest when it starts a process.
        EXPECT_NE(FindResourceW(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST), nullptr);
        HRSRC version = FindResourceW(module.get(), MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
        ASSERT_NE(version, nullptr);
        EXPECT_NE(resource_text(module.get(), version).find(program.description), std::wstring::npos);
        EXPECT_EQ(subsystem_of(path), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    }
}

}  // namespace
}  // namespace orv::test
