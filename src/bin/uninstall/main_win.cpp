#include <windows.h>

#include "uninstall.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        orv::run_uninstall();
    } catch (...) {
        // Out of memory: the removal stops where it was; the exit code stays 0.
    }
    return 0;
}
