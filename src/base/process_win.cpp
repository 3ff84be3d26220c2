#include <windows.h>

#include <algorithm>
#include <memory>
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
                                           StandardHandles handles, const StartOptions& options) {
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
                        nullptr, &startup.StartupInfo, &info)) {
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

}  // namespace

Result<ProcessOutput> run_captured_process(const std::wstring& program, const std::vector<std::wstring>& args,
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

    auto started = create_process(application_of(program), build_command_line(program, args),
                                  {null_in.get(), out_write.get(), err_write.get()}, options);
    if (!started) return std::move(started).error();
    UniqueHandleNull process(started->hProcess);
    UniqueHandleNull thread(started->hThread);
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

bool start_detached_command_line(std::wstring command_line, const StartOptions& options) {
    return start_detached(create_process(nullptr, std::move(command_line), own_standard_handles(), options));
}

void exclude_current_folder_from_program_search() noexcept {
    // Read by the system's search itself (any value counts), so it also
    // covers every start made through a library or a shell.
    SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"1");
}

}  // namespace orv
