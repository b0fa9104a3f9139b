#!/usr/bin/env bash
# Configures and builds one configuration into build/<name>.
#   release  g++ Release: the plug-in, the tools and the example and fixture plug-ins
#   asan     clang-14 with AddressSanitizer and UndefinedBehaviorSanitizer: the test suite; it
#            reuses the uninstrumented example and fixture plug-ins of the release build
#   tsan     clang-14 with ThreadSanitizer: the tests that run threads, with our own example and
#            fixture plug-ins instrumented too, so that a report points at a real race
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
config="${1:-release}"
shift || true
jobs="${VELMARIN_JOBS:-$(nproc)}"

case "$config" in
    release)
        args=(-DCMAKE_BUILD_TYPE=Release)
        ;;
    asan)
        args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
              -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
              -DVELMARIN_SANITIZERS=address,undefined
              -DVELMARIN_BUILD_EXAMPLES=OFF
              -DVELMARIN_BUILD_BENCHMARKS=OFF
              "-DVELMARIN_PREBUILT_PLUGINS_DIR=$root/build/release/plugins")
        ;;
    tsan)
        args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
              -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
              -DVELMARIN_SANITIZERS=thread
              -DVELMARIN_BUILD_BENCHMARKS=OFF)
        ;;
    *)
        echo "Unknown configuration '$config' (use release, asan or tsan)." >&2
        exit 2
        ;;
esac

mkdir -p "$root/build"
cmake -S "$root" -B "$root/build/$config" -G Ninja "${args[@]}" "$@" > "$root/build/$config.configure.log" \
    || { cat "$root/build/$config.configure.log" >&2; exit 1; }
cmake --build "$root/build/$config" --parallel "$jobs"
