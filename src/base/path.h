// Joining Windows paths as text. Portable, so the rules are tested natively;
// nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The path with its last component replaced by `name`; `name` alone when the
// path has no separator.
std::wstring sibling_path(std::wstring_view path, std::wstring_view name);

// Joins two path parts with one backslash, unless the first is empty or
// already ends in a separator.
std::wstring join_path(std::wstring_view base, std::wstring_view name);

}  // namespace orv
