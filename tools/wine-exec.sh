#!/usr/bin/env bash
# Runs a Windows executable under Wine for ctest. The test environment
# (tools/test-env.sh) provides WINEPREFIX and DISPLAY; refusing to run without
# them keeps tests away from the user's own ~/.wine.
#
# The program's output goes through a file rather than straight to ctest:
# Wine processes started along the way (explorer.exe for the desktop and the
# tray, winebrowser.exe for a link) inherit the standard streams and may
# outlive the test, and ctest would wait for them to close its pipe.
set -uo pipefail
if [[ -z "${WINEPREFIX:-}" || -z "${DISPLAY:-}" ]]; then
    echo "wine-exec.sh: WINEPREFIX and DISPLAY must be set (run tests through tools/test.sh)" >&2
    exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
output="$(mktemp "${TMPDIR:-/tmp}/wine-exec.XXXXXX")"
wine "$@" </dev/null >"$output" 2>&1
status=$?
cat "$output"
rm -f "$output"
exit "$status"
