/*
 * Copies a built program into its own temporary folder, starts it there as often as asked, and
 * finds, reads or ends what it started. Each start adds a Run, and the index it gives is the key
 * for waiting, killing and reading output. Environment, current folder and console settings are
 * read at the start, so they have to be set before it. The window finders poll through wait_until,
 * and the pipe functions play either the daemon's or the client's end of PIPE_NAME.
 */
#include "support/program.h"

#include <thread>

#include "base/file_io.h"
#include "base/process.h"
#include "base/system_text.h"
#include "pipe.h"
#include "support/input.h"
#include "support/test_env.h"

namespace orv::test {

std::wstring bin_folder() {
    const auto self = executable_path();
    return self ? sibling_path(*self, L"") : std::wstring();
}

ProgramUnderTest::ProgramUnderTest(const std::wstring& exe_name) {
    create_directories(app_folder());
    create_directories(data_dir());
    exe_ = app_folder() + L"\\" + exe_name;
    CopyFileW((bin_folder() + exe_name).c_str(), exe_.c_str(), FALSE);
}

ProgramUnderTest::~ProgramUnderTest() {
    // Runs before the members are destroyed, so the processes are ended before root_, which holds
    // their files, goes.
    for (size_t i = 0; i < runs_.size(); ++i) kill(i);
}

void ProgramUnderTest::write_data_file(const std::wstring& name, const std::string& text) const {
    (void)write_file_atomically(data_file(name), text);
}

void ProgramUnderTest::copy_beside(const std::wstring& exe_name, const std::wstring& as_name) const {
    CopyFileW((bin_folder() + exe_name).c_str(), (app_folder() + L"\\" + as_name).c_str(), FALSE);
}

namespace {

using EnvironmentChanges = std::vector<std::pair<std::wstring, std::optional<std::wstring>>>;

bool names_variable(const std::wstring& entry, const std::wstring& name) {
    // Case is ignored, as Windows does for variable names. The '=' check keeps PATH from matching
    // PATHEXT=..., and the size check comes first so that the index is in range.
    return entry.size() > name.size() && entry[name.size()] == L'=' &&
           _wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0;
}

// This process's environment with the changes made.
std::wstring changed_environment(const EnvironmentChanges& changes) {
    // Builds the form CreateProcessW takes: name=value strings, each ended by a null, with one
    // more null after the last, as in A=1, null, B=2, null, null.
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
        std::wstring text = entry;
        bool changed = false;
        for (const auto& change : changes) changed = changed || names_variable(text, change.first);
        if (changed) continue;
        block += text;
        block.push_back(L'\0');
    }
    if (strings) FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : changes) {
        // A removed variable was already left out by the loop above.
        if (!value) continue;
        block += name + L"=" + *value;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

}  // namespace

void ProgramUnderTest::set_environment(const std::wstring& name, std::optional<std::wstring> value) {
    for (auto& change : environment_) {
        // Replacing the earlier entry keeps the variable from appearing twice in the block.
        if (_wcsicmp(change.first.c_str(), name.c_str()) == 0) {
            change.second = std::move(value);
            return;
        }
    }
    environment_.emplace_back(name, std::move(value));
}

size_t ProgramUnderTest::start(const std::vector<std::wstring>& args) {
    Run run;
    // runs_.size() is the index this run will get, so stderr-0.txt belongs to run 0.
    run.stderr_path = root_.file(L"stderr-" + std::to_wstring(runs_.size()) + L".txt");
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    // Inheritable, so that the child can use it; sharing lets standard_error read while the child
    // still writes. Standard output goes through this same handle, so both streams land in one
    // file.
    UniqueFile err(CreateFileW(run.stderr_path.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    UniqueFile null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_in.get();
    startup.hStdOutput = err.get();
    startup.hStdError = err.get();
    std::wstring command_line = build_command_line(exe_, args);
    EnvironmentChanges changes = environment_;
    changes.emplace_back(L"APPDATA", root_.file(L"appdata"));
    std::wstring environment = changed_environment(changes);
    const std::wstring current_folder = current_folder_.empty() ? app_folder() : current_folder_;
    PROCESS_INFORMATION info{};
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (without_console_ ? DETACHED_PROCESS : 0);
    // CreateProcessW may write into the command line, hence the mutable buffer. TRUE passes on the
    // inheritable handles.
    if (CreateProcessW(exe_.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                       current_folder.c_str(), &startup, &info)) {
        CloseHandle(info.hThread);
        run.process.reset(info.hProcess);
        run.id = info.dwProcessId;
    }
    // A failed start is recorded too, with a null process and id 0: the index stays valid,
    // wait_exit gives nothing and running gives false.
    runs_.push_back(std::move(run));
    return runs_.size() - 1;
}

std::optional<DWORD> ProgramUnderTest::wait_exit(size_t index, std::chrono::milliseconds timeout) const {
    HANDLE process = runs_.at(index).process.get();
    if (!process) return std::nullopt;
    if (WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

bool ProgramUnderTest::running(size_t index) const {
    HANDLE process = runs_.at(index).process.get();
    return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

void ProgramUnderTest::kill(size_t index) {
    HANDLE process = runs_.at(index).process.get();
    if (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process, 99);
        // TerminateProcess only begins the end; the wait gives the process up to five seconds to
        // be gone before its files are touched.
        WaitForSingleObject(process, 5000);
    }
}

std::string ProgramUnderTest::standard_error(size_t index) const {
    return read_text_file(runs_.at(index).stderr_path);
}

namespace {

struct WindowQuery {
    DWORD process_id;
    const wchar_t* class_name;
    const wchar_t* title;
    HWND found = nullptr;
};

BOOL CALLBACK match_window(HWND window, LPARAM lparam) {
    auto* query = reinterpret_cast<WindowQuery*>(lparam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // A process id of 0 matches every process, which wait_for_message_box relies on.
    if (query->process_id && owner != query->process_id) return TRUE;
    wchar_t text[256] = {};
    GetClassNameW(window, text, 256);
    if (wcscmp(text, query->class_name) != 0) return TRUE;
    if (query->title) {
        GetWindowTextW(window, text, 256);
        if (wcscmp(text, query->title) != 0) return TRUE;
    }
    query->found = window;
    return FALSE;
}

}  // namespace

HWND wait_for_process_window(DWORD process_id, const wchar_t* class_name, const wchar_t* title,
                             std::chrono::milliseconds timeout) {
    WindowQuery query{process_id, class_name, title};
    wait_until(
        [&] {
            EnumWindows(match_window, reinterpret_cast<LPARAM>(&query));
            return query.found != nullptr;
        },
        timeout);
    return query.found;
}

HWND wait_for_message_box(const wchar_t* title, std::chrono::milliseconds timeout) {
    return wait_for_process_window(0, L"#32770", title, timeout);
}

std::wstring message_box_text(HWND box) {
    wchar_t text[1024] = {};
    // 0xFFFF is the id of the text control in a message box; text beyond 1023 characters is cut.
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return text;
}

bool message_box_has_button(HWND box, int id) {
    return GetDlgItem(box, id) != nullptr;
}

bool press_message_box_button(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    if (!button) return false;
    // SendMessageW returns once the button has handled the click; the box may close a little
    // later, so that is waited for.
    SendMessageW(button, BM_CLICK, 0, 0);
    return wait_for_window_gone(box);
}

FakeDaemonPipe listen_as_daemon() {
    // Overlapped mode lets receive give up after its timeout. Message mode makes one read return
    // one message, and a single instance is allowed.
    return FakeDaemonPipe{UniqueFile(CreateNamedPipeW(PIPE_NAME, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                                      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                                      1, 1024, 1024, 0, nullptr))};
}

std::optional<std::string> FakeDaemonPipe::receive(std::chrono::milliseconds timeout) {
    if (!pipe) return std::nullopt;
    UniqueHandleNull event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const auto wait = [&]() {
        if (WaitForSingleObject(event.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0)
            return true;
        CancelIo(pipe.get());
        return false;
    };
    if (!ConnectNamedPipe(pipe.get(), &overlapped)) {
        const DWORD error = GetLastError();
        // ERROR_PIPE_CONNECTED means that a client came before this call, so reading can start at
        // once.
        if (error == ERROR_IO_PENDING) {
            if (!wait()) return std::nullopt;
        } else if (error != ERROR_PIPE_CONNECTED) {
            return std::nullopt;
        }
    }
    char buffer[16];
    DWORD read = 0;
    ResetEvent(event.get());
    std::string bytes;
    // Other errors, such as ERROR_MORE_DATA for a message over 16 bytes, give an empty string;
    // nullopt means that no client was connected.
    if (!ReadFile(pipe.get(), buffer, sizeof(buffer), &read, &overlapped)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
            if (!wait() || !GetOverlappedResult(pipe.get(), &overlapped, &read, FALSE)) read = 0;
        } else {
            read = 0;
        }
    }
    bytes.assign(buffer, read);
    // Frees the single instance so that a later receive can take the next client.
    DisconnectNamedPipe(pipe.get());
    return bytes;
}

bool send_pipe_bytes(const std::string& bytes) {
    UniqueFile pipe(CreateFileW(PIPE_NAME, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!pipe) return false;
    DWORD written = 0;
    return bytes.empty() ||
           WriteFile(pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace orv::test
