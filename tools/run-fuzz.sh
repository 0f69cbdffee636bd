#!/bin/sh
# Builds the libFuzzer targets of the model readers, the Bullet-file import
# and the replay reader
# (clang, -fsanitize=fuzzer,address,undefined) in their own build directory
# and runs each for a bounded time, starting from the seeds in fuzz/corpus/.
#
#   tools/run-fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs among obj_reader mtl_reader
# off_reader bullet_file replay_reader (default all). New inputs go to the build directory
# (QUORVEL_FUZZ_BUILD, default build-fuzz), never into the repository's seeds;
# a finding is kept in <build>/artifacts/<target>/ and makes the script fail.
# QUORVEL_JOBS limits the parallel build (default: every core).
set -eu

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"obj_reader mtl_reader off_reader bullet_file replay_reader"}
case $seconds in
  ''|*[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVEL_FUZZ_BUILD:-$root/build-fuzz}
cc=${CC:-clang-14}
cxx=${CXX:-clang++-14}
jobs=${QUORVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DQUORVEL_SANITIZE=ON -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF >/dev/null
for target in $targets; do
  cmake --build "$build" -j "$jobs" --target "fuzz_$target"
done

status=0
for target in $targets; do
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  mkdir -p "$work" "$artifacts"
  set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts"
  if [ "$target" = bullet_file ]; then
    set -- "$@" -max_len=16384 -dict="$root/fuzz/bullet_file.dict"
  elif [ "$target" = replay_reader ]; then
    set -- "$@" -max_len=4096 -dict="$root/fuzz/replay_reader.dict"
  else
    set -- "$@" -max_len=4096
  fi
  echo "== fuzz_$target for ${seconds}s"
  if ! "$build/fuzz/fuzz_$target" "$@" "$work" "$root/fuzz/corpus/$target" 2>"$build/fuzz_$target.log"; then
    echo "fuzz_$target: finding, see $build/fuzz_$target.log and $artifacts" >&2
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added|^Done' "$build/fuzz_$target.log" || true
done
exit $status
