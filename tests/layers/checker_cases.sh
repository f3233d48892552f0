#!/usr/bin/env bash
# The library order check on small source trees of its own: each folder of cases/ holds a src/
# tree, the libraries it declares (declared.txt) and the exact report (expected.txt); the check
# must exit 0 exactly when the report says the order holds.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fails=0
for case in "$here"/cases/*/; do
  name="$(basename "$case")"
  got="$("$here/library_order.sh" "$case/src" "$case/declared.txt")"
  status=$?
  want_status=1
  [[ "$(tail -n 1 "$case/expected.txt")" == "library order holds" ]] && want_status=0
  if [[ "$got" != "$(cat "$case/expected.txt")" || $status != "$want_status" ]]; then
    echo "FAIL: $name (exit $status, wanted $want_status)"
    diff <(echo "$got") "$case/expected.txt"
    fails=$((fails + 1))
  else
    echo "ok: $name"
  fi
done
exit $((fails > 0))
