#include <windows.h>

#include "base/message_box.h"
#include "bin/video/video_program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Whatever escapes the run is shown as the program's error; the
    // recording's own scope has closed the bar and removed its folder by then.
    try {
        orv::video_main();
    } catch (...) {
        orv::show_escaped_exception(orv::VIDEO_ERROR_TITLE, "Error: ");
    }
    return 0;
}
