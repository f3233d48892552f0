#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time over its seed corpus.
# Usage: scripts/fuzz.sh [seconds-per-target] [name-filter]
set -uo pipefail
cd "$(dirname "$0")/.."
secs="${1:-20}"
filter="${2:-}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRIVAZE_FUZZ=ON >/dev/null || exit 1
# Only the fuzz targets and the libraries they link (not the player, tools or examples).
cmake --build build-fuzz --parallel "$(nproc)" --target fuzzers || exit 1
export FOLVANE_HEADLESS=1 QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
status=0
for bin in build-fuzz/bin/fuzz_*; do
  name=$(basename "$bin"); name=${name#fuzz_}
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  corpus="fuzz/corpus/$name"
  work=$(mktemp -d)
  seeds=()
  [[ -d "$corpus" ]] && seeds=("$corpus")
  # Extra time for targets that ask for it in fuzz/seconds.txt ("name seconds").
  t=$secs
  if [[ -f fuzz/seconds.txt ]]; then
    own=$(awk -v n="$name" '$1==n {print $2}' fuzz/seconds.txt)
    [[ -n "$own" && "$secs" -ge 20 ]] && t=$own
  fi
  if "$bin" -max_total_time="$t" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        "$work" "${seeds[@]}" >"$work.log" 2>&1; then
    echo "fuzz $name: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work.log" | awk '{print $2}') runs in ${t}s)"
  else
    echo "fuzz $name: FAILED"; tail -40 "$work.log"; status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
