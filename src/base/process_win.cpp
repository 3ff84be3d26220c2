#include <windows.h>

#include <algorithm>
#include <memory>

#include "base/path.h"
#include "base/process.h"
#include "base/system_text.h"
#include "base/thread_start.h"
#include "base/win_handle.h"

namespace orv {

namespace {

// One output stream of a captured run, read to its end on a thread of its
// own. Shared with that thread, which outlives the run when a program the
// child started holds the pipe open past the time limit.
struct OutputReader {
    UniqueHandleNull pipe;
    OutputTail kept{CAPTURED_OUTPUT_LIMIT};
};

void read_to_end(OutputReader& reader) noexcept {
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(reader.pipe.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) break;
        try {
            reader.kept.append(std::string_view(buffer, got));
        } catch (...) {
            // Out of memory: this piece is lost, but the pipe is still
            // drained, so the child never blocks on it.
        }
    }
}

Result<UniqueHandleNull> start_reader(const std::shared_ptr<OutputReader>& reader) {
    return start_thread([reader] { read_to_end(*reader); });
}

// How long is left of a limit that began at `start` (GetTickCount64), for
// the waits; INFINITE without a limit.
DWORD remaining_ms(DWORD limit, ULONGLONG start) {
    if (limit == INFINITE) return INFINITE;
    const ULONGLONG spent = GetTickCount64() - start;
    return spent >= limit ? 0 : static_cast<DWORD>(limit - spent);
}

AppError time_limit_error(DWORD limit) {
    return AppError("The program did not finish within " + duration_text(limit) + " and was ended");
}

// How long an ended child's pipes are given to report their end.
constexpr DWORD READERS_AFTER_END_MS = 5000;

bool is_valid(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

struct StandardHandles {
    HANDLE input = nullptr, output = nullptr, error = nullptr;
};

// The handle itself when a child can inherit it, otherwise an inheritable
// copy kept in `copies` until the child is made.
HANDLE inheritable(HANDLE handle, std::vector<UniqueHandleNull>& copies) {
    if (!is_valid(handle)) return nullptr;
    DWORD flags = 0;
    if (!GetHandleInformation(handle, &flags)) return nullptr;
    if (flags & HANDLE_FLAG_INHERIT) return handle;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    copies.emplace_back(copy);
    return copy;
}

// The attribute list that names the only handles a child inherits.
class HandleListAttribute {
public:
    explicit HandleListAttribute(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_ = std::make_unique<char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.get());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        list_ = list;
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    ~HandleListAttribute() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    HandleListAttribute(const HandleListAttribute&) = delete;
    HandleListAttribute& operator=(const HandleListAttribute&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::unique_ptr<char[]> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Starts the command line with the given standard handles. The child
// inherits those and no other handle: a pipe that another thread is making
// for its own child at the same moment must not stay open in this one.
// Without an application the program is the line's first word, found by the
// system's search (which leaves the current folder out, see below).
Result<PROCESS_INFORMATION> create_process(const wchar_t* application, std::wstring line,
                                           StandardHandles handles, const StartOptions& options,
                                           const wchar_t* current_folder = nullptr) {
    exclude_current_folder_from_program_search();
    std::vector<UniqueHandleNull> copies;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inheritable(handles.input, copies);
    startup.StartupInfo.hStdOutput = inheritable(handles.output, copies);
    startup.StartupInfo.hStdError = inheritable(handles.error, copies);
    std::vector<HANDLE> inherited;
    for (HANDLE h :
         {startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput, startup.StartupInfo.hStdError}) {
        if (h && std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
    }
    const bool inherit = !inherited.empty();
    HandleListAttribute attribute(inherited);
    DWORD flags = options.creation_flags;
    if (inherit) {
        if (!attribute.get()) return last_system_error();
        startup.lpAttributeList = attribute.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application, line.data(), nullptr, nullptr, inherit ? TRUE : FALSE, flags, nullptr,
                        current_folder, &startup.StartupInfo, &info)) {
        return last_system_error();
    }
    return info;
}

// A bare name goes through the system's search; a path is taken as it stands.
const wchar_t* application_of(const std::wstring& program) {
    const bool bare_name = program.find_first_of(L"\\/:") == std::wstring::npos;
    return bare_name ? nullptr : program.c_str();
}

StandardHandles own_standard_handles() {
    return {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
}

// Runs the command line (the program at `application`, or its first word
// found by the search) with its outputs captured, within the options' time
// limit.
Result<ProcessOutput> run_captured(const wchar_t* application, std::wstring line,
                                   const StartOptions& options) {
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

    const ULONGLONG start = GetTickCount64();
    auto started = create_process(application, std::move(line),
                                  {null_in.get(), out_write.get(), err_write.get()}, options);
    if (!started) return std::move(started).error();
    UniqueHandleNull process(started->hProcess);
    UniqueHandleNull thread(started->hThread);
    // Our copies of the child's ends must go, or the reads never see the end.
    out_write.reset();
    err_write.reset();
    null_in.reset();

    // Both pipes are drained at once: a child that fills one while we wait
    // on the other would otherwise block for ever.
    auto out = std::make_shared<OutputReader>();
    auto err = std::make_shared<OutputReader>();
    out->pipe = std::move(out_read);
    err->pipe = std::move(err_read);
    auto out_thread = start_reader(out);
    auto err_thread = out_thread ? start_reader(err) : Result<UniqueHandleNull>(out_thread.error());
    if (!err_thread) {
        // Nobody would read its output: the child must not wait on it.
        TerminateProcess(process.get(), 1);
        return std::move(err_thread).error();
    }

    const HANDLE readers[] = {out_thread->get(), err_thread->get()};
    const DWORD ended = WaitForSingleObject(process.get(), remaining_ms(options.time_limit_ms, start));
    if (ended != WAIT_OBJECT_0) {
        AppError error =
            ended == WAIT_TIMEOUT ? time_limit_error(options.time_limit_ms) : last_system_error();
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), READERS_AFTER_END_MS);
        // The readers see the end once the child is gone; one held open by a
        // program it started is left to its thread, which owns what it uses.
        WaitForMultipleObjects(2, readers, TRUE, READERS_AFTER_END_MS);
        return error;
    }
    const DWORD read = WaitForMultipleObjects(2, readers, TRUE, remaining_ms(options.time_limit_ms, start));
    if (read == WAIT_TIMEOUT) return time_limit_error(options.time_limit_ms);
    if (read == WAIT_FAILED) return last_system_error();

    ProcessOutput output;
    if (!GetExitCodeProcess(process.get(), &output.exit_code)) return last_system_error();
    output.out = std::move(out->kept).take();
    output.err = std::move(err->kept).take();
    return output;
}

}  // namespace

Result<ProcessOutput> run_captured_process(const std::wstring& program, const std::vector<std::wstring>& args,
                                           const StartOptions& options) {
    return run_captured(application_of(program), build_command_line(program, args), options);
}

std::optional<std::wstring> system_program_path(std::wstring_view name) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return join_path(std::wstring(folder, length), system_program_file(name));
}

Result<ProcessOutput> run_system_program(std::wstring_view name, const std::vector<std::wstring>& args,
                                         const StartOptions& options) {
    const auto path = system_program_path(name);
    if (!path) return last_system_error();
    return run_captured(path->c_str(), build_command_line(name, args), options);
}

namespace {

bool start_detached(Result<PROCESS_INFORMATION> started) {
    if (!started) return false;
    // Not waited for: the handles are only closed.
    UniqueHandleNull process(started->hProcess);
    UniqueHandleNull thread(started->hThread);
    return true;
}

}  // namespace

bool start_detached_process(const std::wstring& program, const std::vector<std::wstring>& args,
                            const StartOptions& options) {
    return start_detached(create_process(application_of(program), build_command_line(program, args),
                                         own_standard_handles(), options));
}

bool start_detached_system_command_line(std::wstring_view name, std::wstring command_line,
                                        const StartOptions& options) {
    const auto path = system_program_path(name);
    if (!path) return false;
    // Run in the system folder: an interpreter looks in its current folder
    // first for what its line starts by name (Wine's cmd does so whatever
    // the search rule says), and it keeps no folder of ours in use.
    const std::wstring folder = path->substr(0, path->find_last_of(L'\\'));
    return start_detached(create_process(path->c_str(), std::move(command_line), own_standard_handles(),
                                         options, folder.c_str()));
}

void exclude_current_folder_from_program_search() noexcept {
    // Read by the system's search itself (any value counts), so it also
    // covers every start made through a library or a shell.
    SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"1");
}

}  // namespace orv
