#!/usr/bin/env python3
"""Summarises one ctest run from its JUnit file (ctest --output-junit) for scripts/test.sh.

Prints "PASSED FAILED SKIPPED" on the first line, then one line per failed test and one per
skipped test with the reason the test gave (the text after GoogleTest's "Skipped" line).
"""
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(output):
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.endswith(": Skipped"):
            reason = []
            for text in lines[index + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                reason.append(text.strip())
            return " ".join(part for part in reason if part) or "no reason given"
    return "no reason given"


def main():
    try:
        suite = ElementTree.parse(sys.argv[1]).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print("0 1 0")
        print(f"    no test results: {error}")
        return 0
    passed = failed = skipped = 0
    notes = []
    for case in suite.iter("testcase"):
        name = case.get("name")
        output = case.findtext("system-out") or ""
        if case.find("failure") is not None or case.get("status") == "fail":
            failed += 1
            notes.append(f"    failed {name}")
        elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
            skipped += 1
            notes.append(f"    skipped {name}: {skip_reason(output)}")
        else:
            passed += 1
    print(passed, failed, skipped)
    for note in notes:
        print(note)
    return 0


if __name__ == "__main__":
    sys.exit(main())
