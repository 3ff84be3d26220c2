// The message the main program's client mode and the video program show
// when no API key is configured: the same text under each program's title.
#pragma once

#include <string_view>

namespace orv {

inline constexpr std::wstring_view SETUP_MESSAGE_TEXT =
    L"Orvindale is not configured yet.\n\n"
    L"Please open Orvindale Settings (orvindale-settings.exe) and paste your API key "
    L"from your profile page to get started.";

#ifdef _WIN32
// OK only, no icon, no owner; returns when the user closes it.
void show_setup_message(std::wstring_view title);
#endif

}  // namespace orv
