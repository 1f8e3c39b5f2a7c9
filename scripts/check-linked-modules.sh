#!/usr/bin/env bash
# Fails when any of the given programs links Qt Widgets, Print Support or
# Multimedia: the programs of the layers below the windows (their tests, the
# fuzzers) must not, so that nothing under the windows can open one.
#
# Usage: check-linked-modules.sh PROGRAM...
set -uo pipefail
if [ $# -eq 0 ]; then
    echo "check-linked-modules: no programs given"
    exit 1
fi
status=0
for program in "$@"; do
    if ! libraries=$(ldd "$program" 2>&1); then
        echo "$program: ldd failed: $libraries"
        status=1
        continue
    fi
    forbidden=$(grep -oE 'libQt6(Widgets|PrintSupport|Multimedia[A-Za-z]*)\.so[^ ]*' <<<"$libraries" | sort -u)
    if [ -n "$forbidden" ]; then
        echo "$program links $(tr '\n' ' ' <<<"$forbidden")"
        status=1
    fi
done
if [ $status -eq 0 ]; then
    echo "$# program(s) link no widget, printing or multimedia library"
fi
exit $status
