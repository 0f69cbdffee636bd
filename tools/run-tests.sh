#!/usr/bin/env bash
# Builds everything and runs the whole test suite, under xvfb-run when there
# is no X display. Usage: tools/run-tests.sh [build-dir [extra cmake args...]]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
build=${1:-build-tests}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
jobs=$(nproc)
run_ctest=(ctest --test-dir "$build" --output-on-failure -j"$jobs")
exec tools/on-display.sh "${run_ctest[@]}"
