#!/usr/bin/env bash
# Fails when any of the given programs links Qt Widgets, Print Support or
# Multimedia: the programs of the layers below the windows (their tests, the
# fuzzers) must not, so that nothing under the windows can open one. The
# programs after --no-gui (the core's tests) must not link Qt Gui either.
#
# Usage: check-linked-modules.sh PROGRAM... [--no-gui PROGRAM...]
set -uo pipefail
if [ $# -eq 0 ]; then
    echo "check-linked-modules: no programs given"
    exit 1
fi
status=0
checked=0
forbidden_modules='Widgets|PrintSupport|Multimedia[A-Za-z]*'
for program in "$@"; do
    if [ "$program" = "--no-gui" ]; then
        forbidden_modules="Gui|$forbidden_modules"
        continue
    fi
    checked=$((checked + 1))
    if ! libraries=$(ldd "$program" 2>&1); then
        echo "$program: ldd failed: $libraries"
        status=1
        continue
    fi
    forbidden=$(grep -oE "libQt6($forbidden_modules)\.so[^ ]*" <<<"$libraries" | sort -u)
    if [ -n "$forbidden" ]; then
        echo "$program links $(tr '\n' ' ' <<<"$forbidden")"
        status=1
    fi
done
if [ $status -eq 0 ]; then
    echo "$checked program(s) link no module their layer may not use"
fi
exit $status
