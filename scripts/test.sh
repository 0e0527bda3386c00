#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   --build-only                 builds, runs no test (CI builds the sanitizer tree so beside the normal run)
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0 run=1
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    --build-only) run=0 ;;
    *) echo "usage: scripts/test.sh [--sanitize] [--build-only]" >&2; exit 1 ;;
  esac
done
bash scripts/install-deps.sh
# The libraries are built as a few large translation units: on a small
# machine that is about a third less work than one unit per source file.
dir=build; opts=(-DCMAKE_UNITY_BUILD=ON)
if [ "$sanitize" = 1 ]; then
  # The benchmarks are built and kept compiling by the normal build.
  dir=build-asan; opts+=(-DTALLYPORT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTALLYPORT_BENCH=OFF)
else
  # Optimised as a release, with the line tables a failing test's stack trace
  # needs: the full debug information is about a third of the compile time.
  opts+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
fi
cmake -S . -B "$dir" -G Ninja -DTALLYPORT_WERROR=ON "${opts[@]}"
cmake --build "$dir" -j "$(nproc)"
[ "$run" = 1 ] || exit 0
# One test more than processors: the end-to-end sessions, which start first,
# mostly wait on windows and other programs.
ctest --test-dir "$dir" --output-on-failure -j "$(($(nproc) + 1))"
# The Debian package: built, installed, started up to its login dialog, removed.
if [ "$dir" = build ]; then
  bash scripts/package-test.sh "$dir"
fi
