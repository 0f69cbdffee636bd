#!/usr/bin/env bash
# The long soak run: the full scene for 30 simulated minutes (or SECONDS)
# under a seeded random stream of user input, checked every simulated second
# for non-finite transforms or velocities, vehicles below the ground and heap
# growth beyond the shot boxes. CI runs the same test for 2 simulated minutes.
#
#   tools/run-soak.sh [SECONDS [SEED]]
#
# QUORVEL_SANITIZE=1 builds and runs it under the address and undefined-
# behaviour sanitizers (several times slower). The build directory is
# build-soak (build-soak-sanitize), or QUORVEL_SOAK_BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-1800}
seed=${2:-20240611}
case "$seconds$seed" in
  *[!0-9]*) echo "usage: $0 [SECONDS [SEED]]" >&2; exit 2 ;;
esac

tools/install-deps.sh
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=OFF)
build=${QUORVEL_SOAK_BUILD:-build-soak}
if [ "${QUORVEL_SANITIZE:-0}" = 1 ]; then
  cmake_args+=(-DQUORVEL_SANITIZE=ON)
  build=${QUORVEL_SOAK_BUILD:-build-soak-sanitize}
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="suppressions=$PWD/tests/reliability/ubsan.supp:halt_on_error=1:print_stacktrace=1"
fi
cmake -S . -B "$build" "${cmake_args[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target reliability_soak_tests

export QUORVEL_SOAK_SECONDS=$seconds QUORVEL_SOAK_SEED=$seed
run=("$build/tests/reliability_soak_tests")
echo "Soak: $seconds simulated seconds, seed $seed ($build)"
start=$SECONDS
status=0
tools/on-display.sh "${run[@]}" || status=$?
echo "Soak finished with status $status after $((SECONDS - start)) s"
exit $status
