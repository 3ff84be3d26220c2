#include <windows.h>

#include "base/message_box.h"
#include "bin/uninstall/uninstall.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The removal stops where it was and says why; the exit code stays 0.
    try {
        orv::run_uninstall();
    } catch (...) {
        orv::show_escaped_exception(orv::CLOSING_TITLE, "Error: ");
    }
    return 0;
}
