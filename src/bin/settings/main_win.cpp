#include <windows.h>

#include "settings_window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return orv::settings_main();
}
