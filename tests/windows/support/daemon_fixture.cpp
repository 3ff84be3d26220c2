#include "support/daemon_fixture.h"

#include <thread>

namespace orv::test {

namespace {
BOOL CALLBACK end_if_ours(HWND window, LPARAM) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (wcscmp(name, L"OrvindaleDaemonClass") != 0 && wcscmp(name, L"OrvindaleOverlayClass") != 0)
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId()) return TRUE;
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
    return TRUE;
}
}  // namespace

bool hotkey_taken(UINT modifiers, UINT key) {
    if (RegisterHotKey(nullptr, 0x7000, modifiers | MOD_NOREPEAT, key)) {
        UnregisterHotKey(nullptr, 0x7000);
        return false;
    }
    return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED;
}

void end_stray_daemons() { EnumWindows(end_if_ours, 0); }

void DaemonFixture::SetUp() { end_stray_daemons(); }

void DaemonFixture::TearDown() {
    stop_daemon();
    end_stray_daemons();
}

void DaemonFixture::start_daemon(const std::string& settings_json) {
    stop_daemon();
    program_ = std::make_unique<ProgramUnderTest>(L"orvindale.exe");
    program_->write_data_file(L"config.toml",
                              "api_endpoint = \"http://127.0.0.1:9/\"\napi_key = \"test-key\"\n");
    if (!settings_json.empty()) program_->write_data_file(L"settings.json", settings_json);
    program_->start({L"--daemon"});
    window_ = wait_for_process_window(program_->process_id(), L"OrvindaleDaemonClass",
                                      L"Orvindale Daemon");
    ASSERT_NE(window_, nullptr) << "the daemon's window did not appear";
}

void DaemonFixture::stop_daemon() {
    program_.reset();
    window_ = nullptr;
}

bool DaemonFixture::send_when_listening(const std::string& bytes) {
    return wait_until([&] { return send_pipe_bytes(bytes); }, std::chrono::seconds(5));
}

HWND DaemonFixture::find_overlay() { return FindWindowW(L"OrvindaleOverlayClass", nullptr); }

HWND DaemonFixture::wait_for_overlay() {
    return wait_for_visible_window(L"OrvindaleOverlayClass", nullptr, std::chrono::seconds(10));
}

}  // namespace orv::test
