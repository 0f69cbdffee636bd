#!/usr/bin/env bash
# Valgrind memcheck of the program's start-up, 100 frames and tear-down, run
# in one process by the reliability test StartupFrames (which also destroys
# the scene, so leaks of our code show as definitely lost). Fails on any
# invalid read or write, use of freed memory, bad free, or definite leak
# outside the GL driver and X libraries (tools/valgrind.supp).
#
#   tools/run-memcheck.sh [FRAMES]
#
# Slow (start-up alone is minutes under valgrind), so not part of CI. The
# build directory is build-memcheck, or QUORVEL_MEMCHECK_BUILD; the report
# goes to <build>/memcheck.log.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-100}
case $frames in
  ''|*[!0-9]*) echo "usage: $0 [FRAMES]" >&2; exit 2 ;;
esac

tools/install-deps.sh
if ! command -v valgrind >/dev/null 2>&1; then
  echo "Installing valgrind"
  if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends valgrind
fi

build=${QUORVEL_MEMCHECK_BUILD:-build-memcheck}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target reliability_startup_frames_tests

log="$PWD/$build/memcheck.log"
run=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
     --show-leak-kinds=definite --errors-for-leak-kinds=definite
     --suppressions="$PWD/tools/valgrind.supp" --num-callers=40 --error-limit=no
     --log-file="$log" "$build/tests/reliability_startup_frames_tests")
export QUORVEL_FRAMES=$frames
echo "Memcheck: start-up, $frames frames and tear-down (report: $log)"
start=$SECONDS
status=0
tools/on-display.sh "${run[@]}" || status=$?
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|Invalid (read|write)" "$log" || true
echo "Memcheck finished with status $status after $((SECONDS - start)) s"
exit $status
