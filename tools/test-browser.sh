#!/usr/bin/env bash
# Stands in for the browser in tests: Wine's winebrowser hands it the URL.
printf '%s\n' "$1" >>"${ORVINDALE_BROWSER_LOG:-/tmp/orvindale-browser.log}"
