#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
# the whole suite under a virtual X display, then the library tests again
# in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

status=0

echo "== build (RelWithDebInfo)"
scripts/build.sh build
echo "== tests"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j2 || status=1

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer, libraries only)"
scripts/build.sh build-asan -DKEL_SANITIZE=ON -DKEL_BUILD_GUI=OFF -DKEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
echo "== library tests under sanitizers"
log=$root/build-asan/sanitizer-tests.log
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
set +e
ctest --test-dir build-asan -L lib --output-on-failure -j2 2>&1 | tee "$log"
asan_status=${PIPESTATUS[0]}
set -e
if [ "$asan_status" -ne 0 ]; then status=1; fi
# A report from a child process must fail the run too, even when its parent test passed.
if grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "$log" >/dev/null; then
  echo "sanitizer reports found:"
  grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "$log" | head -n 20
  status=1
fi

if [ $status -eq 0 ]; then echo "== all tests passed"; else echo "== TESTS FAILED"; fi
exit $status
