// Test stand-in for ffmpeg.exe that hands the work to Debian's ffmpeg. A
// Linux program started from Wine gets its arguments untranslated and its
// exit code is not reported, so this turns every Windows path argument into
// a Unix path, runs /usr/bin/ffmpeg through /bin/sh with its standard error
// and exit status going to files, copies that error output to its own and
// exits with the status.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using UnixName = char*(CDECL*)(const WCHAR*);

std::string utf8(const std::wstring& text) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), bytes, nullptr,
                        nullptr);
    return out;
}

bool is_windows_path(const std::wstring& arg) {
    return arg.size() >= 3 && arg[1] == L':' && (arg[2] == L'\\' || arg[2] == L'/');
}

// Wine's conversion needs the folder to exist; the last part (a pattern or
// a file not yet written) is joined on afterwards.
std::string unix_path(UnixName to_unix, const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    std::wstring folder = path.substr(0, cut);
    if (folder.size() == 2) folder += L'\\';
    char* converted = to_unix(folder.c_str());
    if (!converted) return utf8(path);
    std::string result = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    if (result.empty() || result.back() != '/') result += '/';
    return result + utf8(path.substr(cut + 1));
}

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string read_text(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Bytes as they are: no CR added before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    auto to_unix = reinterpret_cast<UnixName>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (!to_unix) {
        fputs("ffmpeg fixture: not running under Wine\n", stderr);
        return 70;
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring base = std::wstring(temp) + L"orv_ffmpeg_" + std::to_wstring(GetCurrentProcessId());
    std::wstring script = base + L".sh", err = base + L".err", status = base + L".status";
    DeleteFileW(status.c_str());

    std::string command = "/usr/bin/ffmpeg -nostdin -loglevel error";
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        command += ' ';
        command += shell_quote(is_windows_path(arg) ? unix_path(to_unix, arg) : utf8(arg));
    }
    std::string err_unix = unix_path(to_unix, err), status_unix = unix_path(to_unix, status);
    std::string body = command + " </dev/null >/dev/null 2>" + shell_quote(err_unix) + "\necho $? >" +
                       shell_quote(status_unix + ".part") + " && mv " + shell_quote(status_unix + ".part") +
                       " " + shell_quote(status_unix) + "\n";
    {
        std::ofstream file(script.c_str(), std::ios::binary);
        file << body;
    }
    // The script's Unix path is plain ASCII here (the prefix's temporary folder).
    const std::string script_unix = unix_path(to_unix, script);
    std::wstring line = L"Z:\\bin\\sh \"" + std::wstring(script_unix.begin(), script_unix.end()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        fprintf(stderr, "ffmpeg fixture: cannot start /bin/sh (%lu)\n", GetLastError());
        return 71;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // The status file is written last and moved into place whole.
    std::string code;
    for (int i = 0; i < 1200 && code.empty(); ++i) {
        code = read_text(status);
        if (code.empty()) Sleep(50);
    }
    std::string errors = read_text(err);
    fwrite(errors.data(), 1, errors.size(), stderr);
    DeleteFileW(script.c_str());
    DeleteFileW(err.c_str());
    DeleteFileW(status.c_str());
    return code.empty() ? 72 : atoi(code.c_str());
}
