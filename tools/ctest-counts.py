#!/usr/bin/env python3
"""Counts one ctest run for tools/test.sh: passed, failed and skipped apart.

    ctest-counts.py CONSOLE_LOG LAST_TEST_LOG README

Prints "PASSED FAILED SKIPPED" on the first line, then one line per skipped
test: "stated<TAB>NAME<TAB>REASON" when the README lists the reason under
"Tests that may be skipped", "unstated<TAB>NAME<TAB>REASON" otherwise. A run
whose summary line is missing counts as one failure.
"""
import re
import sys


def stated_reasons(readme_text):
    """The reasons the README's section on skipped tests lists, one bullet
    each: "- `reason`: why"."""
    match = re.search(r"^## Tests that may be skipped\n(.*?)(?=^## |\Z)", readme_text, re.M | re.S)
    return set(re.findall(r"^- `([^`]+)`", match.group(1), re.M)) if match else set()


def skip_reasons(last_test_log):
    """The test's own skip message (GoogleTest's), by test name."""
    reasons = {}
    heads = list(re.finditer(r"^\d+/\d+ Test: (.+)$", last_test_log, re.M))
    for i, head in enumerate(heads):
        end = heads[i + 1].start() if i + 1 < len(heads) else len(last_test_log)
        block = last_test_log[head.end():end]
        skipped = re.search(r": Skipped\n(.*?)^\[  SKIPPED \]", block, re.M | re.S)
        if skipped:
            reasons[head.group(1)] = " ".join(skipped.group(1).split())
    return reasons


def main():
    console = open(sys.argv[1], encoding="utf-8", errors="replace").read()
    try:
        last = open(sys.argv[2], encoding="utf-8", errors="replace").read()
    except OSError:
        last = ""
    readme = open(sys.argv[3], encoding="utf-8").read()

    summary = re.findall(r"\d+% tests passed, (\d+) tests? failed out of (\d+)", console)
    if not summary:
        print("0 1 0")
        return
    failed, total = (int(n) for n in summary[-1])
    skipped = re.findall(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*\*+Skipped", console, re.M)
    print(total - failed - len(skipped), failed, len(skipped))
    stated = stated_reasons(readme)
    reasons = skip_reasons(last)
    for name in skipped:
        reason = reasons.get(name, "")
        print("stated" if reason in stated else "unstated", name, reason or "(no reason given)", sep="\t")


if __name__ == "__main__":
    main()
