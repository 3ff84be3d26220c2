#include <windows.h>

#include "base/message_box.h"
#include "bin/settings/settings_window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Reported as a window that could not be made is: on standard error,
    // with the failure code.
    try {
        return orv::settings_main();
    } catch (...) {
        try {
            orv::write_standard_error("Error: " + orv::escaped_exception_text() + "\n");
        } catch (...) {
        }
    }
    return 1;
}
