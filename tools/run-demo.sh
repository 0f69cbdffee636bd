#!/usr/bin/env bash
# Builds the demo and the meshinfo tool (optimised) and runs the demo with the
# given options (see build/quorvel-demo --help). The demo finds the shipped
# Media/ from any working directory.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF >/dev/null
cmake --build build --target quorvel-demo meshinfo -j"$(nproc)"
exec ./build/quorvel-demo "$@"
