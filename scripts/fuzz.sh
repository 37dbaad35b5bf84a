#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer harnesses with clang and runs each for the given number
# of seconds (default 60). Every harness starts from a scratch copy of its seed
# corpus, so the corpus in the repository is never written to, except that
# with FUZZ_KEEP_FINDINGS=1 each finding is also copied into it, so that it
# becomes a replay test once committed.
# The harnesses are those the build lists (fuzz/harnesses.txt), so a new one
# is fuzzed without an edit here.
# Environment: FUZZ_BUILD_DIR (default /build-fuzz; a tree already configured
# with KEL_FUZZ=ON is only built), FUZZ_JOBS (default 2), FUZZ_PARALLEL
# (harnesses fuzzed at once, default: the number of cores), FUZZ_HARNESSES
# (default: all), FUZZ_KEEP_FINDINGS.
set -eu

seconds=${1:-60}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-/build-fuzz}
jobs=${FUZZ_JOBS:-2}

if ! grep -qs '^KEL_FUZZ:BOOL=ON' "$build_dir/CMakeCache.txt"; then
    CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" \
        -DKEL_FUZZ=ON -DKEL_BUILD_GUI=OFF -DKEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
harnesses=${FUZZ_HARNESSES:-$(cat "$build_dir/fuzz/harnesses.txt")}
if [ -z "$harnesses" ]; then
    echo "fuzz: no harnesses listed in $build_dir/fuzz/harnesses.txt"
    exit 1
fi
targets=""
for h in $harnesses; do
    targets="$targets --target fuzz_$h"
done
# shellcheck disable=SC2086
cmake --build "$build_dir" -j"$jobs" $targets

# Undefined behaviour counts as a finding, like a crash. Reports go to the
# terminal here, whatever a caller set for its tests.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$source_dir/scripts/lsan.supp:print_suppressions=0

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelfuzz.XXXXXX")
echo "scratch corpora and findings in $scratch"

# Each libFuzzer run is one process on one core, so the harnesses run side by
# side, as many at a time as there are cores (FUZZ_PARALLEL), each still for
# the full time. Their lines are shown together once each one is done.
fuzz_one() {
    h=$1
    mkdir -p "$scratch/$h/corpus" "$scratch/$h/findings"
    cp "$source_dir/fuzz/corpus/$h/"* "$scratch/$h/corpus/"
    # Findings are judged by the files libFuzzer leaves, not by its exit code.
    (cd "$scratch/$h/findings" &&
          "$build_dir/fuzz/fuzz_$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
              -print_final_stats=1 "$scratch/$h/corpus" >"$scratch/$h/log.txt" 2>&1) || true
}

report_one() {
    h=$1
    echo "== fuzz_$h for ${seconds}s"
    grep -E "^(#[0-9]+[[:space:]]+(DONE|INITED)|stat::(number_of_executed_units|new_units_added)|==[0-9]+==|SUMMARY|fuzz invariant)" \
        "$scratch/$h/log.txt" || true
    findings=$(ls "$scratch/$h/findings/" | grep -E '^(crash|leak|timeout|oom)-' || true)
    if [ -n "$findings" ]; then
        echo "fuzz_$h: findings in $scratch/$h/findings:"
        for f in $findings; do
            echo "  $f (base64: $(base64 -w0 "$scratch/$h/findings/$f"))"
            if [ "${FUZZ_KEEP_FINDINGS:-0}" = 1 ]; then
                cp "$scratch/$h/findings/$f" "$source_dir/fuzz/corpus/$h/$f"
                echo "  kept as fuzz/corpus/$h/$f: fix the code, then commit it as a replay test"
            fi
        done
        tail -n 40 "$scratch/$h/log.txt"
        status=1
    fi
}

parallel=${FUZZ_PARALLEL:-$(nproc 2>/dev/null || echo 1)}
status=0
batch=""
count=0
for h in $harnesses; do
    fuzz_one "$h" &
    batch="$batch $h"
    count=$((count + 1))
    if [ "$count" -ge "$parallel" ]; then
        wait
        for b in $batch; do report_one "$b"; done
        batch=""
        count=0
    fi
done
wait
for b in $batch; do report_one "$b"; done
exit $status
