#include "base/path.h"

namespace orv {

std::wstring sibling_path(std::wstring_view path, std::wstring_view name) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring_view::npos) return std::wstring(name);
    std::wstring sibling(path.substr(0, slash + 1));
    sibling += name;
    return sibling;
}

std::wstring join_path(std::wstring_view base, std::wstring_view name) {
    std::wstring joined(base);
    if (!joined.empty() && joined.back() != L'\\' && joined.back() != L'/') joined += L'\\';
    joined += name;
    return joined;
}

}  // namespace orv
