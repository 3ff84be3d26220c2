// The test environment's Unix-side files, seen from a Windows test process.
// tools/test-env.sh exports their Unix paths; Wine shows the Unix root as Z:.
#pragma once

#include <string>
#include <string_view>

namespace orv::test {

// "/a/b" -> "Z:\a\b".
std::wstring windows_path_of_unix(std::string_view unix_path);

// The value of an environment variable holding a Unix path, as a Windows
// path; empty when the variable is unset.
std::wstring unix_path_from_env(const char* variable);

// The file that tools/test-browser.sh appends every opened link to.
std::wstring browser_log_path();

// Reads a text file whole; empty when it cannot be read.
std::string read_text_file(const std::wstring& path);

// Sets an environment variable of this test process (and so of the programs
// it starts) for its lifetime, or removes it for a null value; unset again
// at the end.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const std::wstring* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const wchar_t* name_;
};

}  // namespace orv::test
