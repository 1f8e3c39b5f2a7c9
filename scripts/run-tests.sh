#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOMAR_SANITIZE=ON
cmake --build build-tests
# Many tests spend their time waiting on child processes and servers, so
# run more of them than there are cores.
jobs=$(( $(nproc) * 2 ))
QT_QPA_PLATFORM=offscreen ctest --test-dir build-tests -j "$jobs" --output-on-failure
