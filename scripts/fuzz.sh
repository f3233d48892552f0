#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them, in one of three modes:
#
#   scripts/fuzz.sh [seconds] [filter]          Bounded pass (what ./test.sh runs): each target for
#                                               `seconds` (default 20; a target listed in
#                                               fuzz/seconds.txt gets its own time when seconds >= 20)
#                                               from its seeds in fuzz/corpus/<name>/, all of them within
#                                               FUZZ_TOTAL_SECONDS (default 480; times shrink in
#                                               proportion beyond it). Finds are thrown away; nothing
#                                               in the repository is written.
#   scripts/fuzz.sh --long [seconds] [filter]   Long run, meant for the background of a working
#                                               session: each target for `seconds` (default 180) at
#                                               low priority, keeping its finds in
#                                               build-fuzz/found/<name>/ (they add up across runs),
#                                               then the --merge step below.
#   scripts/fuzz.sh --merge [filter]            Merges the kept finds back into fuzz/corpus/<name>/,
#                                               minimised: the hand-made seeds (any name that is not a
#                                               40-digit hash) always stay, and of the earlier and new
#                                               finds only those that add coverage beyond them are kept.
#
# Size limit of kept finds: 4 KB, or the largest hand-made seed of that target when that is
# larger (pictures and containers need room); fuzzing in the long mode uses the same limit.
# The kept finds of one target take at most 128 KB of the repository: beyond that the largest
# go (the merge already prefers the smallest input for each piece of coverage).
# Each target reports its executions and the size of its corpus. Crash files go to
# build-fuzz/artifacts/.
set -uo pipefail
cd "$(dirname "$0")/.."

mode=ci
case "${1:-}" in
  --long) mode=long; shift; secs="${1:-180}"; filter="${2:-}" ;;
  --merge) mode=merge; shift; secs=0; filter="${1:-}" ;;
  *) secs="${1:-20}"; filter="${2:-}" ;;
esac
[[ "$secs" =~ ^[0-9]+$ ]] || { echo "fuzz: seconds must be a whole number, not '$secs'" >&2; exit 2; }

# Long and merge runs share the machine with a working session: lower priority throughout.
[[ $mode != ci ]] && renice -n 10 $$ >/dev/null

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRIVAZE_FUZZ=ON >/dev/null || exit 1
# Only the fuzz targets and the libraries they link (not the player, tools or examples).
cmake --build build-fuzz --parallel "$(nproc)" --target fuzzers || exit 1
# Leaks are faults too; only those of libraries that keep caches until the process ends, listed
# in fuzz/lsan.supp, are let through.
export FOLVANE_HEADLESS=1 QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
mkdir -p build-fuzz/artifacts

# Whether a corpus file is a kept find (named by its content hash) rather than a hand-made seed.
is_find() { [[ "$(basename "$1")" =~ ^[0-9a-f]{40}$ ]]; }

# Seconds for one target: fuzz/seconds.txt ("name seconds") raises the bounded pass's time.
seconds_for() {
  local own=""
  [[ $mode == ci && -f fuzz/seconds.txt ]] && own=$(awk -v n="$1" '$1==n {print $2}' fuzz/seconds.txt)
  if [[ -n "$own" && "$secs" -ge 20 ]]; then echo "$own"; else echo "$secs"; fi
}

# Largest input kept for a target: 4096 bytes or its largest hand-made seed.
max_len_for() {
  local limit=4096 f size
  for f in "fuzz/corpus/$1"/*; do
    [[ -f "$f" ]] && ! is_find "$f" || continue
    size=$(stat -c %s "$f")
    (( size > limit )) && limit=$size
  done
  echo "$limit"
}

# Bytes of kept finds one target may hold in the repository.
readonly kFindBudget=131072

# Drops a folder's largest finds until the rest fit the budget.
trim_to_budget() {
  local total=0 size f
  while read -r size f; do
    total=$((total + size))
    (( total > kFindBudget )) && rm -f "$f"
  done < <(for f in "$1"/*; do is_find "$f" && echo "$(stat -c %s "$f") $f"; done | sort -n)
}

# "N files, B bytes" of a folder's files.
corpus_size() {
  local n=0 b=0 f
  for f in "$1"/*; do
    [[ -f "$f" ]] || continue
    n=$((n + 1)); b=$((b + $(stat -c %s "$f")))
  done
  echo "$n files, $b bytes"
}

# Number of executions a libFuzzer log reports.
runs_of() { grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$1" | awk '{print $2}'; }

# Runs one target for t seconds: finds go to out (a scratch or the kept folder). 0 when no fault.
fuzz_target() {
  local bin=$1 name=$2 t=$3 out=$4 log=$5
  local seeds=() limit=()
  [[ -d "fuzz/corpus/$name" ]] && seeds=("fuzz/corpus/$name")
  [[ $mode == long ]] && limit=(-max_len="$(max_len_for "$name")")
  "$bin" -max_total_time="$t" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$name-" "${limit[@]}" "$out" "${seeds[@]}" >"$log" 2>&1
}

# Replaces fuzz/corpus/<name> by its seeds plus the smallest set of earlier and kept finds (under
# the size limit) that covers what they cover, within the budget.
merge_target() {
  local bin=$1 name=$2 log=$3
  local corpus="fuzz/corpus/$name" found="build-fuzz/found/$name" limit f
  limit=$(max_len_for "$name")
  local fresh pool
  fresh=$(mktemp -d) pool=$(mktemp -d)
  mkdir -p "$corpus"
  for f in "$corpus"/* "$found"/*; do
    [[ -f "$f" ]] || continue
    if is_find "$f"; then
      (( $(stat -c %s "$f") <= limit )) && cp "$f" "$pool/"
    else
      cp "$f" "$fresh/"
    fi
  done
  if ! "$bin" -merge=1 -timeout=10 -rss_limit_mb=2048 -max_len="$limit" \
        -artifact_prefix="build-fuzz/artifacts/$name-" "$fresh" "$pool" >"$log" 2>&1; then
    rm -rf "$fresh" "$pool"
    return 1
  fi
  trim_to_budget "$fresh"
  rm -rf "$corpus" "$pool"
  mv "$fresh" "$corpus"
  chmod 755 "$corpus"
}

# The bounded pass has a fixed total budget (FUZZ_TOTAL_SECONDS, default 480): when the targets'
# own times add up to more, every target's time shrinks in proportion (5 s at least), so a
# growing number of targets never lengthens the run.
total_budget=${FUZZ_TOTAL_SECONDS:-480}
scale_num=1 scale_den=1
if [[ $mode == ci ]]; then
  wanted=0
  for bin in build-fuzz/bin/fuzz_*; do
    name=$(basename "$bin"); name=${name#fuzz_}
    [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
    wanted=$((wanted + $(seconds_for "$name")))
  done
  if (( wanted > total_budget && total_budget > 0 )); then scale_num=$total_budget scale_den=$wanted; fi
fi

status=0
for bin in build-fuzz/bin/fuzz_*; do
  name=$(basename "$bin"); name=${name#fuzz_}
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  log=$(mktemp)
  if [[ $mode != merge ]]; then
    t=$(seconds_for "$name")
    if [[ $mode == ci ]]; then t=$((t * scale_num / scale_den)); (( t < 5 )) && t=5; fi
    if [[ $mode == long ]]; then
      out="build-fuzz/found/$name"; mkdir -p "$out"
    else
      out=$(mktemp -d)
    fi
    if fuzz_target "$bin" "$name" "$t" "$out" "$log"; then
      echo "fuzz $name: ok ($(runs_of "$log") runs in ${t}s; corpus $(corpus_size "fuzz/corpus/$name") + $(corpus_size "$out") found)"
    else
      echo "fuzz $name: FAILED"; tail -40 "$log"; status=1
    fi
    [[ $mode == ci ]] && rm -rf "$out"
  fi
  if [[ $mode != ci ]]; then
    before=$(corpus_size "fuzz/corpus/$name")
    if merge_target "$bin" "$name" "$log"; then
      echo "fuzz $name: merged, corpus $before -> $(corpus_size "fuzz/corpus/$name")"
    else
      echo "fuzz $name: merge FAILED"; tail -40 "$log"; status=1
    fi
  fi
  rm -f "$log"
done
exit $status
