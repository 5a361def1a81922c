#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a
# bounded time on a copy of its seed corpus; fails when a target crashes.
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_JOBS      parallel fuzzing processes per target (default 1)
# An input that takes longer than 10 seconds counts as a hang and fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
build="$here/build-fuzz"

# The layers get coverage instrumentation and the sanitizers; the fuzz
# targets add libFuzzer's driver themselves.
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZOL_FUZZ=ON -DZOL_BENCHMARKS=OFF -DZOL_SANITIZE=ON \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target fuzz_targets

status=0
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  seeds="$here/fuzz/corpus/$name"
  work="$build/fuzz/corpus-$name"
  mkdir -p "$work" "$build/fuzz/artifacts-$name"
  # Findings grow the working copy only; the committed seeds stay as they are.
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  echo "== fuzzing $name for ${seconds}s =="
  parallel=()
  # More than one job runs in child processes that log to fuzz-N.log.
  [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
  if ! (cd "$build/fuzz" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$target" -max_total_time="$seconds" -timeout=10 "${parallel[@]}" -print_final_stats=1 \
        -artifact_prefix="$build/fuzz/artifacts-$name/" "$work"); then
    echo "fuzz target $name failed; crash inputs are in $build/fuzz/artifacts-$name" >&2
    status=1
  fi
done
exit $status
