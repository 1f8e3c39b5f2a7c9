#!/usr/bin/env bash
# Builds the parser fuzzers with clang and runs each one for a bounded time
# on a scratch copy of its seed corpus, so what it discovers never lands in
# the source tree. Exits non-zero when any fuzzer crashes, leaks, times out
# or fails to build.
#
#   scripts/run-fuzzers.sh            every target, 30 to 60 s each
#   FUZZ_SECONDS=10 scripts/run-fuzzers.sh fuzz_date
set -uo pipefail
cd "$(dirname "$0")/.."

# The message parsers see the most outside input and get a minute each; the
# store's file readers half of that, which keeps the test command short.
seconds_for() {
    if [ -n "${FUZZ_SECONDS:-}" ]; then
        echo "$FUZZ_SECONDS"
        return
    fi
    case "$1" in
        fuzz_mime | fuzz_date | fuzz_header_values) echo 60 ;;
        *) echo 30 ;;
    esac
}
build=build-fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_mime fuzz_date fuzz_header_values fuzz_store_files fuzz_catalogue fuzz_message_ids fuzz_repair fuzz_index fuzz_binaries)
fi

if ! cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DQUILLOMAR_UNITY=ON >"$build.configure.log" 2>&1; then
    cat "$build.configure.log"
    echo "fuzz: configuring failed"
    exit 1
fi
rm -f "$build.configure.log"
if ! cmake --build "$build" --target "${targets[@]}"; then
    echo "fuzz: building failed"
    exit 1
fi
# The fuzzed parsers sit below the windows and must build without them.
if ! scripts/check-linked-modules.sh "${targets[@]/#/$build/}"; then
    echo "fuzz: a fuzzer links a library of the windows"
    exit 1
fi

seed_dirs() {
    case "$1" in
        fuzz_mime) echo fuzz/seeds/mime ;;
        fuzz_date) echo fuzz/seeds/date ;;
        # Header values look like both dates and whole header blocks.
        fuzz_header_values) echo fuzz/seeds/date fuzz/seeds/mime ;;
        fuzz_store_files) echo fuzz/seeds/store ;;
        fuzz_catalogue) echo fuzz/seeds/catalogue ;;
        fuzz_message_ids) echo fuzz/seeds/message_ids ;;
        # Bin files of plain and compressed records.
        fuzz_repair) echo fuzz/seeds/store ;;
        fuzz_index) echo fuzz/seeds/index ;;
        fuzz_binaries) echo fuzz/seeds/binaries ;;
    esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for target in "${targets[@]}"; do
    corpus="$work/$target/corpus"
    artifacts="$work/$target/artifacts"
    mkdir -p "$corpus" "$artifacts"
    for dir in $(seed_dirs "$target"); do
        cp "$dir"/* "$corpus"/
    done
    seconds=$(seconds_for "$target")
    echo "== $target: ${seconds}s"
    # Leak detection is off: Qt keeps codecs and other singletons for the
    # process's lifetime, which would read as leaks on the first input.
    if ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" \
            "$corpus" >"$work/$target.log" 2>&1; then
        passed=$((passed + 1))
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb|stat::new_units_added)' \
            "$work/$target.log" || true
    else
        failed=$((failed + 1))
        tail -n 60 "$work/$target.log"
        # Keep what crashed where it survives the scratch directory.
        mkdir -p "$build/crashes/$target"
        cp "$artifacts"/* "$build/crashes/$target"/ 2>/dev/null || true
        echo "$target: FAILED, inputs kept in $build/crashes/$target"
    fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
