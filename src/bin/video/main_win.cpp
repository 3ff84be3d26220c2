#include <windows.h>

#include "video_program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    orv::video_main();
    return 0;
}
