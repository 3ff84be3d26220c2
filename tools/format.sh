#!/usr/bin/env bash
# Formats the C++ sources of the repository with Debian's clang-format and
# the repository's .clang-format.
#   tools/format.sh           formats every tracked source in place
#   tools/format.sh --check   lists the sources that are not formatted and
#                             exits non-zero when there is one
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

clang_format="${CLANG_FORMAT:-clang-format}"
command -v "$clang_format" >/dev/null || {
    echo "format.sh: $clang_format not found (tools/install-deps.sh installs it)" >&2
    exit 2
}

check=false
case "${1:-}" in
    --check) check=true ;;
    "") ;;
    *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')

if ! $check; then
    ((${#files[@]})) && "$clang_format" -i --style=file "${files[@]}"
    exit 0
fi

unformatted=0
for file in "${files[@]}"; do
    if ! "$clang_format" --style=file --dry-run -Werror "$file" >/dev/null 2>&1; then
        echo "$file"
        unformatted=$((unformatted + 1))
    fi
done
if ((unformatted)); then
    echo "$unformatted file(s) not formatted: run tools/format.sh" >&2
    exit 1
fi
