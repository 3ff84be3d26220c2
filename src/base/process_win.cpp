#include <windows.h>

#include <thread>

#include "process.h"
#include "win_handle.h"
#include "win_util.h"

namespace orv {

namespace {

// Reads a pipe to its end (the writer's side closed).
std::string read_all(HANDLE pipe) {
    std::string bytes;
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        bytes.append(buffer, got);
    }
    return bytes;
}

}  // namespace

Result<ProcessOutput> run_captured_process(const std::wstring& program,
                                           const std::vector<std::wstring>& args, DWORD creation_flags) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandleNull out_read, out_write, err_read, err_write;
    if (!CreatePipe(out_read.put(), out_write.put(), &inherit, 0) ||
        !CreatePipe(err_read.put(), err_write.put(), &inherit, 0)) {
        return last_system_error();
    }
    // Only the child's ends are inherited.
    SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
    UniqueFile null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr));
    if (!null_in) return last_system_error();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_in.get();
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    PROCESS_INFORMATION info{};
    std::wstring line = build_command_line(program, args);
    // No application name: the program is found by the command line's
    // search rules (the caller's folder first, then the system's path).
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, creation_flags, nullptr, nullptr,
                        &startup, &info)) {
        return last_system_error();
    }
    UniqueHandleNull process(info.hProcess);
    UniqueHandleNull thread(info.hThread);
    // Our copies of the child's ends must go, or the reads never see the end.
    out_write.reset();
    err_write.reset();
    null_in.reset();

    ProcessOutput output;
    // Both pipes are drained at once: a child that fills one while we wait
    // on the other would otherwise block for ever.
    std::thread err_reader([&]() noexcept {
        try {
            output.err = read_all(err_read.get());
        } catch (...) {
            // Out of memory: the output is cut short, the wait goes on.
        }
    });
    output.out = read_all(out_read.get());
    err_reader.join();

    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.get(), &output.exit_code)) {
        return last_system_error();
    }
    return output;
}

bool start_detached_process(const std::wstring& program, const std::vector<std::wstring>& args) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring line = build_command_line(program, args);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return false;
    }
    // Not waited for: the handles are only closed.
    UniqueHandleNull process(info.hProcess);
    UniqueHandleNull thread(info.hThread);
    return true;
}

}  // namespace orv
