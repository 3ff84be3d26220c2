// A tray daemon of the main program under test, with its own data folder and
// a configuration that points at a closed loopback port (nothing is ever
// uploaded by these tests).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/input.h"
#include "support/program.h"

namespace orv::test {

class DaemonFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh program copy (dropping any earlier one and its processes), then
    // `orvindale.exe --daemon`; waits for its window. settings.json is written
    // first when given, and config.toml (by default one with a key and a
    // closed loopback port).
    void start_daemon(const std::string& settings_json = "", const std::string& config_toml = "");
    void stop_daemon();
    ProgramUnderTest& program() { return *program_; }
    HWND daemon_window() const { return window_; }

    // Retries while the single pipe instance is between two clients.
    static bool send_when_listening(const std::string& bytes);
    // After a reload command (byte 4): returns once the window has handled it.
    bool wait_for_reload_handled();
    static HWND find_overlay();
    static HWND wait_for_overlay();

private:
    std::unique_ptr<ProgramUnderTest> program_;
    HWND window_ = nullptr;
};

// True when another program holds the combination (RegisterHotKey fails
// with 1409); a free one is registered and given back at once.
bool hotkey_taken(UINT modifiers, UINT key);

// Ends every process that owns a window of the daemon or overlay class, so a
// failed test leaves nothing that answers the next one's pipe.
void end_stray_daemons();

}  // namespace orv::test
