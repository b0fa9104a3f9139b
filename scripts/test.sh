#!/usr/bin/env bash
# Runs the whole test suite: the release build, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the tests that run threads under ThreadSanitizer. Editor tests
# need a display; a virtual one is started for them.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
export VELMARIN_TEST_ARTEFACTS="${VELMARIN_TEST_ARTEFACTS:-$root/build/test-artefacts}"
mkdir -p "$VELMARIN_TEST_ARTEFACTS"

run_suite()
{
    local config="$1"
    shift
    echo "== $config: build"
    scripts/build.sh "$config"
    echo "== $config: tests"
    xvfb-run -a -s "-screen 0 1920x1080x24" \
        ctest --test-dir "build/$config" --output-on-failure --timeout 600 -j "${VELMARIN_TEST_JOBS:-2}" "$@"
}

run_suite release
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" run_suite asan
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan-foreign.supp" \
    run_suite tsan
echo "All tests passed."
