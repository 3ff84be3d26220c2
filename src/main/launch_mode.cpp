#include "main/launch_mode.h"

namespace orv {

bool is_daemon_launch(const std::vector<std::wstring>& args) {
    for (const auto& arg : args) {
        if (arg == L"--daemon" || arg == L"-d") return true;
    }
    return false;
}

}  // namespace orv
