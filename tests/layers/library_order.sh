#!/usr/bin/env bash
# The library order: a file of a library includes headers of its own library and of libraries
# below it that it declares (links directly), and every library it declares is included somewhere.
# Usage: library_order.sh SOURCE-ROOT DECLARED-FILE
#   SOURCE-ROOT    the folder holding one folder per library (src/)
#   DECLARED-FILE  one line per library: its target name, then the rivaze_* targets it links
# Each fault is one line naming the file, the line and the two libraries; the exit status is 1
# when there is any.
set -uo pipefail
root="${1:?source root}"
declared_file="${2:?declared libraries}"

# Folder -> target and rank, lowest first. Libraries of the same rank know nothing of each other.
declare -A target=(
  [platform]=rivaze_platform [imaging]=rivaze_imaging [publication]=rivaze_publication
  [script]=rivaze_script
  [media]=rivaze_media [services]=rivaze_services [scriptengine]=rivaze_scriptengine [plugins]=rivaze_plugins
  [richtext]=rivaze_richtext [effects]=rivaze_effects
  [objects]=rivaze_objects [windows]=rivaze_windows [web]=rivaze_web [shell]=rivaze_shell
)
declare -A rank=(
  [platform]=0 [imaging]=1 [publication]=2 [script]=3
  [media]=4 [services]=4 [scriptengine]=4 [plugins]=4
  [richtext]=5 [effects]=5 [objects]=6 [windows]=7 [web]=8 [shell]=9
)


# "library dep" pairs of what each library declares.
declare -A declares=()
while read -r lib deps; do
  [[ -z "$lib" ]] && continue
  for d in $deps; do declares["$lib $d"]=1; done
done <"$declared_file"

faults=()
declare -A used=()
# fault TEXT: records one fault line.
fault() { faults+=("$1"); }

# Every quoted include whose first folder is a library's: FILE:LINE:TEXT.
while IFS= read -r hit; do
  file="${hit%%:*}"
  rest="${hit#*:}"
  line="${rest%%:*}"
  text="${rest#*:}"
  rel="${file#"$root"/}"
  from="${rel%%/*}"
  [[ -n "${rank[$from]:-}" ]] || continue
  [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_]+/[^\"]*)\" ]] || continue
  to="${BASH_REMATCH[1]%%/*}"
  [[ -n "${rank[$to]:-}" && "$to" != "$from" ]] || continue
  used["${target[$from]} ${target[$to]}"]=1
  if ((rank[$to] > rank[$from])); then
    fault "$rel:$line: ${target[$from]} includes ${target[$to]}, a library above it"
  elif ((rank[$to] == rank[$from])); then
    fault "$rel:$line: ${target[$from]} includes ${target[$to]}, a library beside it"
  elif [[ -z "${declares["${target[$from]} ${target[$to]}"]:-}" ]]; then
    fault "$rel:$line: ${target[$from]} includes ${target[$to]}, which it does not declare"
  fi
done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root")

# A declared library nothing includes is a link to drop.
for pair in "${!declares[@]}"; do
  [[ -n "${used[$pair]:-}" ]] || fault "${pair% *} declares ${pair#* }, which none of its files includes"
done

if ((${#faults[@]} > 0)); then
  printf '%s\n' "${faults[@]}" | LC_ALL=C sort
  echo "${#faults[@]} fault(s) in the library order"
  exit 1
fi
echo "library order holds"
