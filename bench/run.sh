#!/usr/bin/env bash
# Builds the benchmarks, runs each and prints one table of their figures: each benchmark
# prints "RESULT <figure> <value> <goal>" lines (ratios against a peer measured in the same
# run, or times where the goal is a time) next to its own text, which is kept in the log folder.
#
# Usage: bench/run.sh [--quick] [--build DIR] [--only NAME[,NAME...]] [--no-build]
#   --quick     fewer repeats and smaller loops (a rough table in a few minutes)
#   --build     the CMake build folder (default: build); configured with RIVAZE_TESTS=ON
#   --only      run only these benchmarks (folder names under bench/)
#   --no-build  use the binaries as they are
# The machine may be shared: figures are ratios against peers timed in the same run, but a
# loaded machine still spreads them; run again before trusting a single miss.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build"
quick=0
only=""
do_build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --build) build=$(cd "$2" && pwd); shift ;;
    --only) only="$2"; shift ;;
    --no-build) do_build=0 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

# name | target | arguments (full run) | arguments (quick run) | time limit in seconds
benches=(
  "pages|bench_pages|||900"
  "script|bench_script||200000 1|900"
  "load|bench_load||1|900"
  "files|bench_files||10000 2|900"
  "objects|bench_objects||--windows|900"
  "motion|bench_motion||--no-waits|900"
  "find|bench_find|||900"
  "richtext|bench_richtext|||900"
  "internet|bench_internet|||1800"
  "picture|bench_picture|||900"
  "vars|bench_vars|||900"
  "flash|bench_flash|||900"
  "preview|bench_preview||1|900"
)

selected() {
  [ -z "$only" ] && return 0
  case ",$only," in *",$1,"*) return 0 ;; esac
  return 1
}

targets=()
for b in "${benches[@]}"; do
  IFS='|' read -r name target _ <<<"$b"
  selected "$name" && [ -d "$here/$name" ] && targets+=("$target")
done

if [ "$do_build" = 1 ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIVAZE_TESTS=ON >/dev/null || exit 1
  fi
  ninja -C "$build" -j2 "${targets[@]}" || { echo "build failed" >&2; exit 1; }
fi

logs=$(mktemp -d "${TMPDIR:-/tmp}/rivaze-bench.XXXXXX")
export FOLVANE_HEADLESS=1 QT_QPA_PLATFORM=offscreen LC_ALL=C
results="$logs/results"
: >"$results"
for b in "${benches[@]}"; do
  IFS='|' read -r name target full fast limit <<<"$b"
  selected "$name" || continue
  [ -d "$here/$name" ] || continue
  exe="$build/bin/$target"
  if [ ! -x "$exe" ]; then
    echo "$name - - missing" >>"$results"
    continue
  fi
  args=$full
  [ "$quick" = 1 ] && args=$fast
  echo "running $name ..." >&2
  start=$(date +%s)
  # shellcheck disable=SC2086
  (cd "$logs" && timeout "$limit" "$exe" $args) >"$logs/$name.log" 2>&1
  code=$?
  echo "  $name: exit $code after $(( $(date +%s) - start )) s (log $logs/$name.log)" >&2
  if grep -q '^RESULT ' "$logs/$name.log"; then
    grep '^RESULT ' "$logs/$name.log" | sed 's/^RESULT //' >>"$results"
  else
    echo "$name - - failed(exit-$code)" >>"$results"
  fi
done

# One table: figure, value, goal, met.
awk '
  function met(v, g,   op, x) {
    if (g ~ /^<=/) { op = "<="; x = substr(g, 3) } else if (g ~ /^>=/) { op = ">="; x = substr(g, 3) }
    else if (g ~ /^</) { op = "<"; x = substr(g, 2) } else if (g ~ /^>/) { op = ">"; x = substr(g, 2) }
    else return "?"
    v += 0; x += 0
    if (op == "<=") return v <= x ? "yes" : "NO"
    if (op == ">=") return v >= x ? "yes" : "NO"
    if (op == "<") return v < x ? "yes" : "NO"
    return v > x ? "yes" : "NO"
  }
  BEGIN { printf "%-46s %10s %8s  %s\n", "figure", "value", "goal", "met"; printed = 0 }
  {
    if ($2 == "-") { printf "%-46s %10s %8s  %s\n", $1, "-", "-", $4; next }
    printf "%-46s %10s %8s  %s\n", $1, $2, $3, met($2, $3)
  }' "$results"
echo "logs: $logs"
