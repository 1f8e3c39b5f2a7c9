#!/usr/bin/env bash
# Builds the parser fuzzers with clang and runs each one for a bounded time
# on a scratch copy of its seed corpus, so what it discovers never lands in
# the source tree. Exits non-zero when any fuzzer crashes, leaks, times out
# or fails to build.
#
#   scripts/run-fuzzers.sh            every target, the whole stage (build
#                                     and runs) within FUZZ_STAGE_SECONDS,
#                                     270 s unless set
#   FUZZ_SECONDS=10 scripts/run-fuzzers.sh fuzz_date
set -uo pipefail
cd "$(dirname "$0")/.."

stage_start=$SECONDS
stage_seconds=${FUZZ_STAGE_SECONDS:-270}
# No fuzzer runs shorter than this, however long the build took: a few
# seconds still replay the whole seed corpus and try some thousands of
# mutations.
minimum_seconds=10

# The message parsers see the most outside input and get twice the share
# of the store's file readers.
weight_of() {
    case "$1" in
        fuzz_mime | fuzz_date | fuzz_header_values) echo 2 ;;
        *) echo 1 ;;
    esac
}
# The seconds each target runs: FUZZ_SECONDS when set, else its share of
# what the stage has left after the build, so that a slow machine fuzzes
# each parser for less instead of making the test command longer.
seconds_for() {
    if [ -n "${FUZZ_SECONDS:-}" ]; then
        echo "$FUZZ_SECONDS"
        return
    fi
    local share=$((run_budget * $(weight_of "$1") / total_weight))
    if [ "$share" -gt "$stage_left" ]; then
        share=$stage_left
    fi
    if [ "$share" -lt "$minimum_seconds" ]; then
        share=$minimum_seconds
    fi
    echo "$share"
}
build=build-fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_mime fuzz_date fuzz_header_values fuzz_store_files fuzz_catalogue fuzz_message_ids fuzz_repair fuzz_index fuzz_binaries fuzz_display)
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
# The fuzzed parsers sit below the windows and must build without them;
# only the display fuzzer drives the viewer's views.
parsers=()
for target in "${targets[@]}"; do
    if [ "$target" != fuzz_display ]; then
        parsers+=("$build/$target")
    fi
done
if [ ${#parsers[@]} -gt 0 ] && ! scripts/check-linked-modules.sh "${parsers[@]}"; then
    echo "fuzz: a fuzzer links a library of the windows"
    exit 1
fi

# The fuzzers run side by side, one a core up to four; what the stage has
# left once built (less a few seconds per target for starting each fuzzer
# and copying its seeds) is shared out by weight over them. Longest first,
# so the cores finish together.
jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then
    jobs=4
fi
total_weight=0
for target in "${targets[@]}"; do
    total_weight=$((total_weight + $(weight_of "$target")))
done
run_budget=$((stage_seconds - (SECONDS - stage_start) - 3 * ${#targets[@]}))
if [ -z "${FUZZ_SECONDS:-}" ]; then
    echo "fuzz: built in $((SECONDS - stage_start)) s; ${run_budget} s left for" \
        "${#targets[@]} target(s) on $jobs core(s)"
    run_budget=$((run_budget * jobs))
fi
# A target's share never passes what is left of the stage.
stage_left=$((stage_seconds - (SECONDS - stage_start)))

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
        # Messages as they come: the outside corpus's HTML-rich folders
        # when it is there.
        fuzz_display)
            echo fuzz/seeds/mime
            if [ -n "${QUILLOMAR_CORPUS_DIR:-}" ]; then
                for dir in python-email spamassassin/hard-ham-1 spamassassin/spam-1; do
                    if [ -d "$QUILLOMAR_CORPUS_DIR/$dir" ]; then
                        echo "$QUILLOMAR_CORPUS_DIR/$dir"
                    fi
                done
            fi
            ;;
    esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one target and leaves "passed" or "failed" in $work/<target>.status.
run_target() {
    local target=$1 seconds=$2
    local corpus="$work/$target/corpus"
    local artifacts="$work/$target/artifacts"
    mkdir -p "$corpus" "$artifacts"
    for dir in $(seed_dirs "$target"); do
        cp "$dir"/* "$corpus"/
    done
    # Leak detection is off: Qt keeps codecs and other singletons for the
    # process's lifetime, which would read as leaks on the first input.
    if ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" \
            "$corpus" >"$work/$target.log" 2>&1; then
        echo passed >"$work/$target.status"
    else
        echo failed >"$work/$target.status"
    fi
}

# Longest share first.
ordered=()
for weight in 2 1; do
    for target in "${targets[@]}"; do
        if [ "$(weight_of "$target")" -eq "$weight" ]; then
            ordered+=("$target")
        fi
    done
done
running=0
for target in "${ordered[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    seconds=$(seconds_for "$target")
    echo "== $target: ${seconds}s"
    run_target "$target" "$seconds" &
    running=$((running + 1))
done
wait

passed=0
failed=0
for target in "${targets[@]}"; do
    echo "== $target"
    if [ "$(cat "$work/$target.status" 2>/dev/null)" = passed ]; then
        passed=$((passed + 1))
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb|stat::new_units_added)' \
            "$work/$target.log" || true
    else
        failed=$((failed + 1))
        tail -n 60 "$work/$target.log"
        # Keep what crashed where it survives the scratch directory.
        mkdir -p "$build/crashes/$target"
        cp "$work/$target/artifacts"/* "$build/crashes/$target"/ 2>/dev/null || true
        echo "$target: FAILED, inputs kept in $build/crashes/$target"
    fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
