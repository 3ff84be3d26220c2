#include "base/path.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(JoinPath, AddsOneBackslashUnlessTheFirstPartEndsInASeparator) {
    struct Case {
        const wchar_t* base;
        const wchar_t* name;
        const wchar_t* joined;
    };
    const Case cases[] = {
        {L"C:\\Temp\\orvindale_7", L"sys.wav", L"C:\\Temp\\orvindale_7\\sys.wav"},
        {L"C:\\Temp\\", L"output.mp4", L"C:\\Temp\\output.mp4"},
        {L"C:/Temp/", L"output.mp4", L"C:/Temp/output.mp4"},  // a forward slash counts too
        {L"", L"frame_0001.png", L"frame_0001.png"},          // no folder: the name alone
        {L"C:\\Temp", L"", L"C:\\Temp\\"},
        {L"\\\\server\\share", L"*", L"\\\\server\\share\\*"},
    };
    for (const auto& c : cases) EXPECT_EQ(join_path(c.base, c.name), c.joined) << c.base;
}

TEST(SiblingPath, ReplacesTheLastComponent) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* sibling;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\orvindale\\orvindale.exe", L"orvindale-settings.exe",
         L"C:\\Program Files\\orvindale\\orvindale-settings.exe"},
        {L"C:/app/orvindale.exe", L".orvindale_video_settings", L"C:/app/.orvindale_video_settings"},
        {L"C:\\app\\", L"settings.json", L"C:\\app\\settings.json"},  // a folder path keeps it all
        {L"a/b\\c.exe", L"d.exe", L"a/b\\d.exe"},                     // the last separator of either kind
        {L"orvindale.exe", L"config.toml", L"config.toml"},           // no separator: the name alone
        {L"C:\\app\\orvindale.exe", L"", L"C:\\app\\"},  // the folder itself, as the tests use it
    };
    for (const auto& c : cases) EXPECT_EQ(sibling_path(c.path, c.name), c.sibling) << c.path;
}

}  // namespace
}  // namespace orv
