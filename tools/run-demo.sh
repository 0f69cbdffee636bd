#!/usr/bin/env bash
# Builds the demo (optimised) and runs it from the repository root so that
# ./Media/ resolves.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF >/dev/null
cmake --build build --target quorvel-demo -j"$(nproc)"
exec ./build/quorvel-demo "$@"
