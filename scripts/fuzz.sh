#!/bin/sh
# Builds the libFuzzer harnesses with clang and runs each for the given number
# of seconds (default 60). Every harness starts from a scratch copy of its seed
# corpus, so the corpus in the repository is never written to.
# Environment: FUZZ_BUILD_DIR (default /build-fuzz), FUZZ_JOBS (default 2),
# FUZZ_HARNESSES (default: all).
set -eu

seconds=${1:-60}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-/build-fuzz}
jobs=${FUZZ_JOBS:-2}
harnesses=${FUZZ_HARNESSES:-"commands hidstream i2ctelegram hiddescriptor registermap"}

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" \
    -DKEL_FUZZ=ON -DKEL_BUILD_GUI=OFF -DKEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=""
for h in $harnesses; do
    targets="$targets --target fuzz_$h"
done
# shellcheck disable=SC2086
cmake --build "$build_dir" -j"$jobs" $targets

# Undefined behaviour counts as a finding, like a crash.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$source_dir/scripts/lsan.supp:print_suppressions=0}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelfuzz.XXXXXX")
echo "scratch corpora and findings in $scratch"
status=0
for h in $harnesses; do
    mkdir -p "$scratch/$h/corpus" "$scratch/$h/findings"
    cp "$source_dir/fuzz/corpus/$h/"* "$scratch/$h/corpus/"
    echo "== fuzz_$h for ${seconds}s"
    # Findings are judged by the files libFuzzer leaves, not by its exit code.
    (cd "$scratch/$h/findings" &&
          "$build_dir/fuzz/fuzz_$h" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
              -print_final_stats=1 "$scratch/$h/corpus" 2>&1 | tee "$scratch/$h/log.txt" | grep -E "^(#[0-9]+[[:space:]]+(DONE|INITED)|stat::|==[0-9]+==|SUMMARY)") || true
    if ls "$scratch/$h/findings/" | grep -qE '^(crash|leak|timeout|oom)-'; then
        echo "fuzz_$h: findings in $scratch/$h/findings"
        status=1
    fi
done
exit $status
