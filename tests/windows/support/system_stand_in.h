// A test helper program in place of one of the system's own programs (net,
// taskkill, cmd, where, powershell) in the system folder of the test
// environment's Wine prefix, where the suite starts them from. Wine keeps
// its own builtin program there and loads it unless the prefix's DLL
// overrides ask for the file, so both are set for the life of the scope and
// put back after it. Nothing is changed outside the test environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/win_handle.h"

namespace orv::test {

// True when the path lies inside the test environment's own folder
// (ORVINDALE_TEST_ENV), as the test prefix does.
bool inside_test_environment(const std::wstring& path);

class SystemProgramStandIn {
public:
    // `helper` is a program of the bin folder ("command_recorder.exe");
    // `name` the system program's name as the suite starts it ("net",
    // "where.exe", "powershell").
    SystemProgramStandIn(const std::wstring& helper, const std::wstring& name);
    ~SystemProgramStandIn();
    SystemProgramStandIn(const SystemProgramStandIn&) = delete;
    SystemProgramStandIn& operator=(const SystemProgramStandIn&) = delete;

    bool placed() const { return placed_; }
    // The stand-in's path and the folder it lies in.
    const std::wstring& path() const { return path_; }
    std::wstring folder() const;
    // A file beside the stand-in (its ".exitcode", its logs), removed when
    // the scope ends.
    std::wstring beside(const std::wstring& name);

private:
    std::wstring path_, module_;
    std::optional<std::string> original_;
    UniqueRegKey overrides_;
    std::vector<std::wstring> beside_;
    bool placed_ = false;
};

}  // namespace orv::test
