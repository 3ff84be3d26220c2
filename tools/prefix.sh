# Sourced by tools/test-env.sh and tools/run.sh: the Wine prefix that
# WINEPREFIX names (made when new), with DISPLAY and WINEDEBUG set by the
# caller.
#   start_prefix LOG    a persistent wineserver and the prefix's first
#                       process; links the programs open go to
#                       tools/test-browser.sh, which appends them to
#                       ORVINDALE_BROWSER_LOG instead of opening a browser
#   prefix_reg LOG ARG...   `wine reg ARG...` in the prefix

prefix_reg() {
    local log="$1"
    shift
    setsid -w wine reg "$@" </dev/null >>"$log" 2>&1
}

start_prefix() {
    local log="$1"
    local root
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    mkdir -p "$WINEPREFIX"
    # A persistent wineserver first, then the prefix's first process detached:
    # Wine's services would otherwise inherit our pipes and hold them open.
    wineserver -p
    setsid -w wine cmd /c exit </dev/null >"$log" 2>&1 || true
    prefix_reg "$log" add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ \
        /d "$root/tools/test-browser.sh" /f || true
}
