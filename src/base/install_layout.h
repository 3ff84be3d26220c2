// Where the suite is installed and the desktop shortcuts that point at it:
// made and removed by the settings program, removed by the uninstaller.
#pragma once

#include <array>
#include <string_view>

namespace orv {

// The install folder the uninstaller removes, and the settings program's
// shortcut target folder when its own folder holds no orvindale.exe.
inline constexpr std::wstring_view DEFAULT_INSTALL_DIR = L"C:\\Program Files\\orvindale";

struct DesktopShortcut {
    std::wstring_view file_name;    // the .lnk file on a desktop
    std::wstring_view target_name;  // the program in the install folder
    std::wstring_view description;
};

inline constexpr std::array<DesktopShortcut, 3> DESKTOP_SHORTCUTS{{
    {L"Orvindale.lnk", L"orvindale.exe", L"Capture and share screenshots"},
    {L"Orvindale Video.lnk", L"orvindale-video.exe", L"Capture and share video clips and GIFs"},
    {L"Orvindale Settings.lnk", L"orvindale-settings.exe", L"Configure Orvindale options and API key"},
}};

}  // namespace orv
