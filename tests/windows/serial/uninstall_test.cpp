// The uninstaller driven as a user would: its message boxes found and
// answered, and stand-ins in place of net, taskkill, powershell and cmd in
// the test prefix's system folder that record the command lines they were
// given, while copies of those names beside it must not run. Everything it
// deletes is made by the test inside the test's own Wine prefix: the
// desktops, the Start Menu and the data folder in temporary folders named
// through the environment, the install folder at its fixed place in the
// prefix's C: drive. The boxes of one title are the desktop's, so these
// tests run alone.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/process.h"
#include "base/system_text.h"
#include "base/win_handle.h"
#include "support/app_data.h"
#include "support/input.h"
#include "support/program.h"
#include "support/recorder_support.h"
#include "support/system_stand_in.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;

const std::wstring INSTALL_DIR = L"C:\\Program Files\\orvindale";
const wchar_t CONFIRM_TITLE[] = L"Uninstall Orvindale";
const wchar_t CLOSING_TITLE[] = L"Orvindale Uninstall";
const std::vector<std::wstring> SHORTCUTS = {L"Orvindale.lnk", L"Orvindale Video.lnk",
                                             L"Orvindale Settings.lnk"};
const std::vector<std::wstring> INSTALL_FILES = {L"orvindale.exe",          L"orvindale-video.exe",
                                                 L"orvindale-settings.exe", L"config.toml",
                                                 L"settings.json",          L"unins000.exe"};
const std::string SETTINGS_JSON = "{\n  \"general\": {\n    \"play_sound\": false\n  }\n}";
const std::string CONFIG_TOML = "api_endpoint = \"http://127.0.0.1:9/\"\napi_key = \"kept\"\n";

// The command lines the uninstaller gives its outside programs.
const std::string NET = "net session";
const std::vector<std::string> AFTER_NET = {
    "taskkill /F /IM orvindale.exe",
    "taskkill /F /IM orvindale-video.exe",
    "taskkill /F /IM orvindale-settings.exe",
    "powershell -NoProfile -NonInteractive -Command \"Remove-Item -Path "
    "'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvindale' "
    "-Recurse -Force -ErrorAction SilentlyContinue\"",
    "cmd /c start \"\" /b cmd.exe /c \"cmd.exe /c timeout /t 2 /nobreak > NUL & rmdir /s /q "
    "\"C:\\Program Files\\orvindale\"\"",
};

const std::vector<std::wstring> SYSTEM_PROGRAMS = {L"net", L"taskkill", L"powershell", L"cmd"};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void touch(const std::wstring& path) {
    write_raw_file(path, "x");
}

bool all_present(const std::wstring& folder, const std::vector<std::wstring>& names) {
    for (const auto& name : names)
        if (!path_exists(join_path(folder, name))) return false;
    return true;
}

bool none_present(const std::wstring& folder, const std::vector<std::wstring>& names) {
    for (const auto& name : names)
        if (path_exists(join_path(folder, name))) return false;
    return true;
}

// The processes the process of that id started that still run.
std::vector<DWORD> children_of(DWORD parent) {
    std::vector<DWORD> children;
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent)
            children.push_back(entry.th32ProcessID);
    }
    return children;
}

std::wstring image_of(HANDLE process) {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    if (!QueryFullProcessImageNameW(process, 0, path, &size)) return {};
    return std::wstring(path, size);
}

// One uninstaller with everything it removes laid out around it.
class Uninstall {
public:
    // `stand_ins` take the place of those system programs; copies that
    // record their start lie beside the program under every name.
    explicit Uninstall(const std::vector<std::wstring>& stand_ins = SYSTEM_PROGRAMS)
        : program_(L"uninstall.exe") {
        program_.set_without_console();
        for (const auto& name : SYSTEM_PROGRAMS)
            program_.copy_beside(L"recording_program.exe", name + L".exe");
        program_.set_environment(L"ORV_TEST_RUN_LOG", decoy_log());
        create_directories(logs());
        program_.set_environment(L"ORV_TEST_COMMAND_LOG_DIR", logs());
        bool placed = true;
        for (const auto& name : stand_ins) {
            stand_ins_.push_back(std::make_unique<SystemProgramStandIn>(L"command_recorder.exe", name));
            placed = placed && stand_ins_.back()->placed();
            if (name == L"net") net_ = stand_ins_.back().get();
        }
        program_.set_environment(L"USERPROFILE", profile());
        program_.set_environment(L"PUBLIC", public_folder());
        program_.set_environment(L"ProgramData", program_data());
        for (const auto& folder : {user_desktop(), one_drive_desktop(), public_desktop()}) {
            for (const auto& name : SHORTCUTS) touch(join_path(folder, name));
            touch(join_path(folder, L"notes.txt"));
        }
        touch(join_path(start_menu(), L"Orvindale.lnk"));
        touch(join_path(start_menu(), L"Tools\\Orvindale Settings.lnk"));
        touch(join_path(program_data(), L"Microsoft\\Windows\\Start Menu\\Programs\\Other\\Other.lnk"));
        program_.write_data_file(L"settings.json", SETTINGS_JSON);
        program_.write_data_file(L"config.toml", CONFIG_TOML);

        if (!inside_test_environment(INSTALL_DIR) || !inside_test_environment(root_.path()) || !placed) {
            ADD_FAILURE() << "not inside the test environment's Wine prefix: nothing is laid out";
            return;
        }
        remove_directory_tree(INSTALL_DIR);
        for (const auto& name : INSTALL_FILES) touch(join_path(INSTALL_DIR, name));
        touch(join_path(INSTALL_DIR, L"uninstall.exe"));
        touch(join_path(INSTALL_DIR, L"licence.txt"));
        laid_out_ = true;
    }
    ~Uninstall() {
        program_.kill();
        if (laid_out_) remove_directory_tree(INSTALL_DIR);
    }

    ProgramUnderTest& program() { return program_; }
    bool laid_out() const { return laid_out_; }
    std::wstring profile() const { return root_.file(L"profile"); }
    std::wstring public_folder() const { return root_.file(L"public"); }
    std::wstring program_data() const { return root_.file(L"programdata"); }
    std::wstring user_desktop() const { return profile() + L"\\Desktop"; }
    std::wstring one_drive_desktop() const { return profile() + L"\\OneDrive\\Desktop"; }
    std::wstring public_desktop() const { return public_folder() + L"\\Desktop"; }
    std::wstring start_menu() const {
        return program_data() + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Orvindale";
    }

    void set_net_exit_code(int code) {
        ASSERT_NE(net_, nullptr);
        write_raw_file(net_->beside(L"net.exitcode"), std::to_string(code));
    }
    std::wstring logs() const { return root_.file(L"logs"); }
    // What the system programs' stand-ins were given.
    std::vector<std::string> commands() const {
        return lines_of(read_text_file(join_path(logs(), L"commands.log")));
    }
    std::string console_windows() const { return read_text_file(join_path(logs(), L"console-windows.log")); }
    // The copies of their names beside the program: each run's path and
    // arguments.
    std::wstring decoy_log() const { return root_.file(L"decoys.log"); }
    std::string decoy_runs() const { return read_text_file(decoy_log()); }

    // Starts the program and answers its confirmation; fails the test when
    // the box is not the one expected.
    void start_and_confirm(int answer) {
        program_.start({});
        HWND box = wait_for_process_window(program_.process_id(), L"#32770", CONFIRM_TITLE, 20s);
        ASSERT_NE(box, nullptr) << "no confirmation box";
        EXPECT_EQ(message_box_text(box),
                  L"Are you sure you want to completely remove Orvindale and all of its components from your "
                  L"computer?");
        EXPECT_TRUE(message_box_has_button(box, IDYES));
        EXPECT_TRUE(message_box_has_button(box, IDNO));
        ASSERT_TRUE(press_message_box_button(box, answer));
    }

    // The closing box, once the removal has been handed on.
    HWND wait_for_closing_box() {
        HWND box = wait_for_process_window(program_.process_id(), L"#32770", CLOSING_TITLE, 30s);
        if (box) {
            EXPECT_EQ(message_box_text(box), L"Orvindale was successfully removed from your computer.");
            EXPECT_TRUE(message_box_has_button(box, IDOK));
        }
        return box;
    }

    // The whole run as administrator, up to the exit after the closing box.
    void run_as_administrator(size_t expected_commands) {
        ASSERT_NO_FATAL_FAILURE(start_and_confirm(IDYES));
        HWND box = wait_for_closing_box();
        ASSERT_NE(box, nullptr) << "no closing box";
        // The removal's interpreter is not waited for: its line may come late.
        wait_until([&] { return commands().size() >= expected_commands; }, 20s);
        ASSERT_TRUE(press_message_box_button(box, IDOK));
        EXPECT_EQ(program_.wait_exit(0, 20s), std::optional<DWORD>(0));
        EXPECT_EQ(decoy_runs(), "") << "a copy beside the uninstaller ran";
    }

    void expect_data_folder_untouched() const {
        EXPECT_EQ(read_raw_file(program_.data_file(L"settings.json")),
                  std::optional<std::string>(SETTINGS_JSON));
        EXPECT_EQ(read_raw_file(program_.data_file(L"config.toml")), std::optional<std::string>(CONFIG_TOML));
    }

    // Nothing of what was laid out is gone.
    void expect_nothing_removed() const {
        for (const auto& folder : {user_desktop(), one_drive_desktop(), public_desktop()})
            EXPECT_TRUE(all_present(folder, SHORTCUTS)) << narrow(folder);
        EXPECT_TRUE(path_exists(join_path(start_menu(), L"Orvindale.lnk")));
        EXPECT_TRUE(all_present(INSTALL_DIR, INSTALL_FILES));
        expect_data_folder_untouched();
    }

private:
    TempDir root_;
    ProgramUnderTest program_;
    std::vector<std::unique_ptr<SystemProgramStandIn>> stand_ins_;
    SystemProgramStandIn* net_ = nullptr;
    bool laid_out_ = false;
};

TEST(Uninstaller, AnsweringNoStartsAndDeletesNothing) {
    Uninstall run;
    ASSERT_TRUE(run.laid_out());
    ASSERT_NO_FATAL_FAILURE(run.start_and_confirm(IDNO));
    EXPECT_EQ(run.program().wait_exit(0, 20s), std::optional<DWORD>(0));
    EXPECT_TRUE(run.commands().empty());
    run.expect_nothing_removed();
}

TEST(Uninstaller, AsAdministratorEndsTheProgramsAndRemovesTheSuite) {
    Uninstall run;
    ASSERT_TRUE(run.laid_out());
    ASSERT_NO_FATAL_FAILURE(run.run_as_administrator(1 + AFTER_NET.size()));

    std::vector<std::string> expected = {NET};
    expected.insert(expected.end(), AFTER_NET.begin(), AFTER_NET.end());
    EXPECT_EQ(run.commands(), expected);
    EXPECT_EQ(run.console_windows(), "") << "an outside program was given a console window";

    EXPECT_FALSE(path_exists(run.start_menu()));
    EXPECT_TRUE(
        path_exists(run.program_data() + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Other\\Other.lnk"));
    EXPECT_TRUE(none_present(run.user_desktop(), SHORTCUTS));
    EXPECT_TRUE(none_present(run.public_desktop(), SHORTCUTS));
    EXPECT_TRUE(all_present(run.one_drive_desktop(), SHORTCUTS));
    for (const auto& folder : {run.user_desktop(), run.one_drive_desktop(), run.public_desktop()})
        EXPECT_TRUE(path_exists(join_path(folder, L"notes.txt"))) << narrow(folder);
    // The stand-in cmd removes nothing: what the uninstaller leaves for the
    // interpreter is still there.
    EXPECT_TRUE(none_present(INSTALL_DIR, INSTALL_FILES));
    EXPECT_EQ(folder_entries(INSTALL_DIR), (std::vector<std::wstring>{L"licence.txt", L"uninstall.exe"}));
    run.expect_data_folder_untouched();
}

TEST(Uninstaller, WithoutAdministratorRightsStartsItselfElevatedOnceAndNothingElse) {
    Uninstall run;
    ASSERT_TRUE(run.laid_out());
    run.set_net_exit_code(1);
    ASSERT_NO_FATAL_FAILURE(run.start_and_confirm(IDYES));
    const DWORD first = run.program().process_id();

    // The elevated copy: under Wine "runas" starts it at once, without a
    // prompt, and it asks again. Its parent is the first run, which has
    // made all its starts by the time it has ended.
    std::vector<DWORD> children;
    ASSERT_TRUE(wait_until([&] { return !(children = children_of(first)).empty(); }, 20s)) << "no second run";
    EXPECT_EQ(run.program().wait_exit(0, 20s), std::optional<DWORD>(0));
    children = children_of(first);
    ASSERT_EQ(children.size(), 1u) << "more than the one elevated start";
    UniqueHandleNull copy(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, children[0]));
    ASSERT_TRUE(copy);
    EXPECT_EQ(_wcsicmp(image_of(copy.get()).c_str(), run.program().exe().c_str()), 0)
        << narrow(image_of(copy.get()));
    HWND box = wait_for_process_window(children[0], L"#32770", CONFIRM_TITLE, 20s);
    ASSERT_NE(box, nullptr) << "the second run shows no confirmation";
    // No there ends the cycle.
    ASSERT_TRUE(press_message_box_button(box, IDNO));
    ASSERT_EQ(WaitForSingleObject(copy.get(), 20000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(copy.get(), &code);
    EXPECT_EQ(code, 0u);

    EXPECT_EQ(run.commands(), std::vector<std::string>{NET});
    EXPECT_EQ(run.decoy_runs(), "");
    run.expect_nothing_removed();
}

TEST(Uninstaller, CopiesOfTheSystemProgramsBesideItOrOnThePathAreNotRun) {
    // The uninstaller runs elevated: a net, taskkill, powershell or cmd
    // lying beside it (in a download folder, say) or in a folder of the
    // path must not get those rights. Only the system folder's run.
    Uninstall run;
    ASSERT_TRUE(run.laid_out());
    TempDir on_path;
    for (const auto& name : SYSTEM_PROGRAMS)
        ASSERT_TRUE(CopyFileW((bin_folder() + L"recording_program.exe").c_str(),
                              on_path.file(name + L".exe").c_str(), FALSE));
    wchar_t path[32768] = {};
    GetEnvironmentVariableW(L"PATH", path, 32768);
    run.program().set_environment(L"PATH", on_path.path() + L";" + path);
    ASSERT_NO_FATAL_FAILURE(run.run_as_administrator(1 + AFTER_NET.size()));
    std::vector<std::string> expected = {NET};
    expected.insert(expected.end(), AFTER_NET.begin(), AFTER_NET.end());
    EXPECT_EQ(run.commands(), expected);
    EXPECT_EQ(run.decoy_runs(), "");
}

TEST(Uninstaller, AnUnsetFolderVariableSkipsOnlyWhatIsBuiltOnIt) {
    struct Case {
        const wchar_t* unset;
        bool start_menu_removed, user_desktop_cleared, public_desktop_cleared;
    };
    const Case cases[] = {
        {L"ProgramData", false, true, true},
        {L"USERPROFILE", true, false, true},
        {L"PUBLIC", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.unset));
        Uninstall run;
        ASSERT_TRUE(run.laid_out());
        run.program().set_environment(c.unset, std::nullopt);
        ASSERT_NO_FATAL_FAILURE(run.run_as_administrator(1 + AFTER_NET.size()));
        EXPECT_EQ(run.commands().size(), 1 + AFTER_NET.size());
        EXPECT_EQ(!path_exists(run.start_menu()), c.start_menu_removed);
        EXPECT_EQ(none_present(run.user_desktop(), SHORTCUTS), c.user_desktop_cleared);
        EXPECT_EQ(all_present(run.user_desktop(), SHORTCUTS), !c.user_desktop_cleared);
        EXPECT_EQ(none_present(run.public_desktop(), SHORTCUTS), c.public_desktop_cleared);
        EXPECT_EQ(all_present(run.public_desktop(), SHORTCUTS), !c.public_desktop_cleared);
        EXPECT_TRUE(all_present(run.one_drive_desktop(), SHORTCUTS));
        EXPECT_TRUE(none_present(INSTALL_DIR, INSTALL_FILES));
        run.expect_data_folder_untouched();
    }
}

TEST(Uninstaller, ANetPlacedInTheCurrentFolderIsNotRun) {
    // Wine's own net stands in for the system's: it reads as administrator.
    Uninstall run({L"taskkill", L"powershell", L"cmd"});
    ASSERT_TRUE(run.laid_out());
    TempDir current;
    const std::wstring planted = current.file(L"net.exe");
    ASSERT_TRUE(CopyFileW((bin_folder() + L"command_recorder.exe").c_str(), planted.c_str(), FALSE));
    const std::wstring planted_log = current.file(L"commands.log");
    {
        // The premise: a plain start by name from that folder, without the
        // rule (the library's starts have set it in this process too), runs
        // the planted program.
        SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::wstring line = L"net premise";
        wchar_t previous[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, previous);
        SetCurrentDirectoryW(current.path().c_str());
        const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                            nullptr, nullptr, &startup, &info);
        SetCurrentDirectoryW(previous);
        exclude_current_folder_from_program_search();
        ASSERT_TRUE(started);
        UniqueHandleNull process(info.hProcess), thread(info.hThread);
        ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
        ASSERT_EQ(read_text_file(planted_log), "net premise\n");
        DeleteFileW(planted_log.c_str());
    }
    run.program().set_current_folder(current.path());
    ASSERT_NO_FATAL_FAILURE(run.run_as_administrator(AFTER_NET.size()));
    EXPECT_FALSE(path_exists(planted_log)) << read_text_file(planted_log);
    EXPECT_EQ(run.commands(), AFTER_NET);
}

// Puts the start stand-in in place of Wine's start.exe for the life of the
// scope. Wine's cmd starts it by its path in the system folder, and loads the
// builtin one there unless the prefix's DLL overrides say otherwise; the
// tests of this folder run alone, so no other program meets the stand-in.
class StartStandIn {
public:
    StartStandIn() {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        path_ = join_path(system, L"start.exe");
        if (!inside_test_environment(path_)) return;
        original_ = read_raw_file(path_);
        if (!original_ || RegCreateKeyExW(HKEY_CURRENT_USER, OVERRIDES, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                          overrides_.put(), nullptr) != ERROR_SUCCESS)
            return;
        const wchar_t native[] = L"native";
        placed_ = CopyFileW((bin_folder() + L"start_stand_in.exe").c_str(), path_.c_str(), FALSE) &&
                  RegSetValueExW(overrides_.get(), L"start.exe", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(native), sizeof native) == ERROR_SUCCESS;
    }
    ~StartStandIn() {
        if (overrides_) RegDeleteValueW(overrides_.get(), L"start.exe");
        if (original_) write_raw_file(path_, *original_);
    }
    bool placed() const { return placed_; }

private:
    static constexpr wchar_t OVERRIDES[] = L"Software\\Wine\\DllOverrides";
    std::wstring path_;
    std::optional<std::string> original_;
    UniqueRegKey overrides_;
    bool placed_ = false;
};

TEST(Uninstaller, TheInstallFolderGoesAfterTheProgramHasHandedItOnWhileTheBoxIsOpen) {
    // Wine's own cmd runs the delayed removal. Where Wine differs from
    // Windows, stand-ins take the place of its parts: Wine has no timeout
    // program (one on the search path waits the two seconds), and its start
    // breaks the quoted folder path apart.
    Uninstall run({L"net", L"taskkill", L"powershell"});
    ASSERT_TRUE(run.laid_out());
    StartStandIn start;
    ASSERT_TRUE(start.placed());
    TempDir tools;
    ASSERT_TRUE(CopyFileW((bin_folder() + L"command_recorder.exe").c_str(),
                          tools.file(L"timeout.exe").c_str(), FALSE));
    write_raw_file(tools.file(L"timeout.wait"), "2000");
    wchar_t path[32768] = {};
    GetEnvironmentVariableW(L"PATH", path, 32768);
    run.program().set_environment(L"PATH", tools.path() + L";" + path);
    for (const auto& name :
         {L"uninstall.exe", L"orvindale.exe", L"orvindale-video.exe", L"orvindale-settings.exe"})
        ASSERT_TRUE(path_exists(join_path(INSTALL_DIR, name)));

    ASSERT_NO_FATAL_FAILURE(run.start_and_confirm(IDYES));
    HWND box = run.wait_for_closing_box();
    ASSERT_NE(box, nullptr);
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_until([] { return !path_exists(INSTALL_DIR); }, 60s))
        << "the install folder stays, holding " << folder_entries(INSTALL_DIR).size() << " entries";
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
    std::printf("install folder gone %.1f s after the closing box appeared\n", seconds);
    // The stand-ins all write to the one log: the timeout's line comes last.
    const auto commands = run.commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().rfind("timeout", 0), 0u) << commands.back();
    EXPECT_EQ(run.decoy_runs(), "");
    // The box has stayed open all along.
    EXPECT_TRUE(IsWindow(box));
    EXPECT_TRUE(run.program().running());
    ASSERT_TRUE(press_message_box_button(box, IDOK));
    EXPECT_EQ(run.program().wait_exit(0, 20s), std::optional<DWORD>(0));
    run.expect_data_folder_untouched();
}

}  // namespace
}  // namespace orv::test
