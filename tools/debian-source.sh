#!/usr/bin/env bash
# Fetches and unpacks a Debian source package into a cache outside the
# repository, with a private deb-src list so the system's apt set-up is left
# alone. apt checks the files against the signed release files, and
# dpkg-source applies Debian's patches. Prints the unpacked folder.
#   tools/debian-source.sh PACKAGE CACHE_DIR
set -euo pipefail
pkg="$1"
cache="$2"
mkdir -p "$cache/apt/lists/partial" "$cache/apt/archives/partial" "$cache/src/$pkg"

cat > "$cache/apt/debian-src.sources" <<LIST
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST

opts=(-o "Dir::Etc::sourcelist=$cache/apt/debian-src.sources" -o "Dir::Etc::sourceparts=-"
      -o "Dir::State::Lists=$cache/apt/lists" -o "Dir::Cache=$cache/apt"
      -o "Dir::Cache::archives=$cache/apt/archives" -o "APT::Sandbox::User=root" -qq)

find_unpacked() {
    find "$cache/src/$pkg" -mindepth 2 -maxdepth 2 -name .orvindale-unpacked -printf '%h\n' | sort | tail -n 1
}

# Several configurations may configure at once: one fetch at a time.
exec 9>"$cache/lock"
flock 9

dir="$(find_unpacked)"
if [[ -z "$dir" ]]; then
    cd "$cache/src/$pkg"
    if ! apt-get "${opts[@]}" source "$pkg" >fetch.log 2>&1; then
        apt-get "${opts[@]}" update >>fetch.log 2>&1
        apt-get "${opts[@]}" source "$pkg" >>fetch.log 2>&1 || { cat fetch.log >&2; exit 1; }
    fi
    unpacked="$(find "$cache/src/$pkg" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | sort | tail -n 1)"
    [[ -n "$unpacked" ]] || { echo "debian-source.sh: nothing unpacked for $pkg" >&2; exit 1; }
    touch "$unpacked/.orvindale-unpacked"
    dir="$unpacked"
fi
printf '%s\n' "$dir"
