#include <windows.h>

#include "base/message_box.h"
#include "bin/video/video_program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Whatever escapes the run is shown as the program's error; the
    // recording's own scope has closed the bar and removed its folder by then.
    try {
        orv::video_main();
    } catch (...) {
        try {
            orv::show_error_box(orv::VIDEO_ERROR_TITLE, "Error: " + orv::escaped_exception_text());
        } catch (...) {
        }
    }
    return 0;
}
