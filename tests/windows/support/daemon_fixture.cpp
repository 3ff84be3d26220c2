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

void end_stray_daemons() {
    EnumWindows(end_if_ours, 0);
}

void DaemonFixture::SetUp() {
    end_stray_daemons();
}

void DaemonFixture::TearDown() {
    stop_daemon();
    end_stray_daemons();
}

void DaemonFixture::start_daemon(const std::string& settings_json, const std::string& config_toml) {
    stop_daemon();
    program_ = std::make_unique<ProgramUnderTest>(L"orvindale.exe");
    program_->write_data_file(L"config.toml",
                              config_toml.empty()
                                  ? "api_endpoint = \"http://127.0.0.1:9/\"\napi_key = \"test-key\"\n"
                                  : config_toml);
    if (!settings_json.empty()) program_->write_data_file(L"settings.json", settings_json);
    program_->start({L"--daemon"});
    // Generous: a loaded machine can take long to start a Wine GUI program.
    window_ = wait_for_process_window(program_->process_id(), L"OrvindaleDaemonClass", L"Orvindale Daemon",
                                      std::chrono::seconds(30));
    ASSERT_NE(window_, nullptr) << "the daemon's window did not appear";
    // The window is found while its creation (which registers the hotkeys)
    // may still run; once it answers, that is done. Probing a hotkey before
    // that could take the combination from under the daemon.
    ASSERT_TRUE(sync_with_window(window_));
}

void DaemonFixture::stop_daemon() {
    program_.reset();
    window_ = nullptr;
}

bool DaemonFixture::wait_for_reload_handled() {
    // The pipe thread posts the reload before it listens again; a sent
    // message is served ahead of posted ones, so the second sync returns only
    // after the reload has been handled.
    return send_when_listening(std::string(1, '\0')) && sync_with_window(window_) &&
           sync_with_window(window_);
}

bool DaemonFixture::send_when_listening(const std::string& bytes) {
    return wait_until([&] { return send_pipe_bytes(bytes); }, std::chrono::seconds(5));
}

HWND DaemonFixture::find_overlay() {
    return FindWindowW(L"OrvindaleOverlayClass", nullptr);
}

HWND DaemonFixture::wait_for_overlay() {
    const HWND overlay = wait_for_visible_window(L"OrvindaleOverlayClass", nullptr, std::chrono::seconds(10));
    // Shown is not yet ready: once its thread answers, the overlay has
    // finished setting up and takes the mouse.
    if (overlay) sync_with_window(overlay);
    return overlay;
}

}  // namespace orv::test
