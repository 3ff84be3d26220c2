// Test program that holds the daemon's pipe as a client that never writes:
// it connects, stays silent, and connects again whenever the daemon drops
// it, so the pipe stays busy although a daemon runs. Writes "connected" to
// standard error once it first holds the instance; runs until it is ended.
#include <windows.h>

#include <cstdio>

#include "base/win_handle.h"
#include "pipe.h"

int wmain() {
    bool told = false;
    for (;;) {
        orv::UniqueFile pipe(
            CreateFileW(orv::PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!pipe) {
            Sleep(1);
            continue;
        }
        if (!told) {
            fputs("connected\n", stderr);
            fflush(stderr);
            told = true;
        }
        // Until the daemon lets go of this connection.
        DWORD available = 0;
        while (PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr)) Sleep(1);
    }
}
