#include <windows.h>

#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.h"
#include "base/message_box.h"
#include "base/system_text.h"
#include "base/win_handle.h"
#include "main/capture_action.h"
#include "main/daemon.h"
#include "main/daemon_window.h"
#include "main/pipe_server.h"
#include "pipe.h"

namespace orv {

namespace {

// A security descriptor whose only entry gives the current user full access,
// so no other local user can open the pipe, hold it or send commands. The
// buffers must stay put while the descriptor is used.
struct UserOnlySecurity {
    std::vector<BYTE> token_user;
    std::vector<BYTE> acl;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};
};

Status make_user_only_security(UserOnlySecurity& security) {
    UniqueHandleNull token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return last_system_error();
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return last_system_error();
    security.token_user.resize(size);
    if (!GetTokenInformation(token.get(), TokenUser, security.token_user.data(), size, &size)) {
        return last_system_error();
    }
    PSID user = reinterpret_cast<TOKEN_USER*>(security.token_user.data())->User.Sid;
    security.acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(user));
    auto* acl = reinterpret_cast<ACL*>(security.acl.data());
    if (!InitializeAcl(acl, static_cast<DWORD>(security.acl.size()), ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
        !InitializeSecurityDescriptor(&security.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&security.descriptor, TRUE, acl, FALSE)) {
        return last_system_error();
    }
    security.attributes = {sizeof security.attributes, &security.descriptor, FALSE};
    return {};
}

// A failed wait for a client: the instance is reset and the thread rests
// longer after each failure in a row, so a wait that keeps failing does not
// spin a core.
std::optional<uint8_t> failed_wait(HANDLE pipe, unsigned& failed_waits) {
    DisconnectNamedPipe(pipe);
    if (failed_waits < UINT_MAX) ++failed_waits;
    Sleep(static_cast<DWORD>(connect_retry_delay(failed_waits).count()));
    return std::nullopt;
}

// Disconnects the instance on every way out, so the next client can connect.
class ConnectionScope {
public:
    explicit ConnectionScope(HANDLE pipe) noexcept : pipe_(pipe) {}
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;
    ~ConnectionScope() { DisconnectNamedPipe(pipe_); }

private:
    HANDLE pipe_;
};

}  // namespace

Result<UniqueFile> create_command_pipe(const wchar_t* name, bool* name_held) {
    if (name_held) *name_held = false;
    const std::string message = "Failed to create named pipe (another instance may be running)";
    UserOnlySecurity security;
    if (Status made = make_user_only_security(security); !made) {
        return error_with_cause(message, std::move(made).error());
    }
    // One instance only: a second daemon cannot take the name. Remote clients
    // are refused, since the pipe is for this machine's programs alone.
    // Overlapped, so that a client that connects and writes nothing can be
    // dropped.
    UniqueFile pipe(
        CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                         1, 1024, 1024, 0, &security.attributes));
    if (!pipe) {
        // All instances of the name are taken: another server made it with
        // a limit of one, as a daemon does.
        if (name_held) *name_held = GetLastError() == ERROR_PIPE_BUSY;
        return AppError(message);
    }
    return pipe;
}

std::optional<uint8_t> read_command_byte(HANDLE pipe, unsigned& failed_waits,
                                         std::chrono::milliseconds write_limit) {
    UniqueHandleNull event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        Sleep(50);  // out of handles: do not spin
        return std::nullopt;
    }
    OVERLAPPED connect{};
    connect.hEvent = event.get();
    DWORD ignored = 0;
    // A client that connected before this wait is reported as
    // ERROR_PIPE_CONNECTED, and as ERROR_NO_DATA once it has closed its end:
    // its byte can still be read, and it was told it was delivered.
    if (!ConnectNamedPipe(pipe, &connect)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
            if (!GetOverlappedResult(pipe, &connect, &ignored, TRUE)) return failed_wait(pipe, failed_waits);
        } else if (error != ERROR_PIPE_CONNECTED && error != ERROR_NO_DATA) {
            return failed_wait(pipe, failed_waits);
        }
    }
    failed_waits = 0;
    const ConnectionScope connection(pipe);

    ResetEvent(event.get());
    OVERLAPPED read_op{};
    read_op.hEvent = event.get();
    uint8_t byte = 0;
    DWORD read = 0;
    if (!ReadFile(pipe, &byte, 1, nullptr, &read_op) && GetLastError() != ERROR_IO_PENDING) {
        // Failed at once: the client closed, or wrote more than one byte.
        return std::nullopt;
    }
    const auto limit_ms = static_cast<DWORD>(write_limit.count());
    if (WaitForSingleObject(event.get(), limit_ms) != WAIT_OBJECT_0) CancelIoEx(pipe, &read_op);
    // Waits for the read or its cancellation, so the buffer is free again.
    if (!GetOverlappedResult(pipe, &read_op, &read, TRUE) || read != 1) return std::nullopt;
    return byte;
}

void report_pipe_failure(const AppError& error) {
    write_standard_error("Failed to start IPC server: " + error.message() + "\n");
}

void pipe_server_thread(HWND window, Result<UniqueFile> pipe) noexcept {
    try {
        if (!pipe) {
            report_pipe_failure(pipe.error());
            return;
        }
        unsigned failed_waits = 0;
        while (DAEMON_RUNNING.load()) {
            const auto command = read_command_byte(pipe->get(), failed_waits);
            if (!command) continue;
            switch (static_cast<PipeCommand>(*command)) {
                case PipeCommand::Screenshot:
                    run_daemon_capture(CaptureMode::Screenshot);
                    break;
                case PipeCommand::Video:
                    run_daemon_capture(CaptureMode::Video);
                    break;
                case PipeCommand::Choose:
                    run_daemon_capture(CaptureMode::Choose);
                    break;
                case PipeCommand::ReloadSettings:
                    // Hotkeys belong to the window's thread; it registers them anew.
                    PostMessageW(window, WM_RELOAD_SETTINGS, 0, 0);
                    break;
                default:
                    break;
            }
        }
    } catch (...) {
        // Allocation failure outside a capture; the daemon goes on without
        // its pipe.
    }
}

}  // namespace orv
