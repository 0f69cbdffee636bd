#!/usr/bin/env bash
# Builds the benchmark optimised (Release, build-bench) and runs it from the
# repository root on the current X display, or under xvfb-run when there is
# none (or with --xvfb). Other arguments go to quorvel-bench (--help lists
# them), e.g. tools/run-bench.sh --quick, tools/run-bench.sh --json out.json.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
display=()
args=()
for a in "$@"; do
  if [ "$a" = "--xvfb" ]; then display=(--xvfb); else args+=("$a"); fi
done
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=ON >/dev/null
cmake --build build-bench --target quorvel-bench quorvel-demo -j"$(nproc)"
# Room for the 1280 x 960 window.
exec tools/on-display.sh "${display[@]}" --server-args "-screen 0 1600x1200x24 -noreset" \
  ./build-bench/bench/quorvel-bench "${args[@]}"
