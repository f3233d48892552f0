#!/bin/sh
# A screen reader's view of the player: on an X server of its own with a session bus and the
# AT-SPI registry, the player shows a publication with a text holding a link and a button; an
# AT-SPI client finds the link by its text and the button by its caption and presses both; their
# scripts set the variables the button's script writes to the file checked here.
# Usage: run.sh RIVAZE5 FOLVANE_PACK. Exit 77 (skipped) without pyatspi or the session tools.
set -u
player=$1
pack=$2
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
[ -x "$python" ] || python=python3
if ! "$python" -c "import pyatspi" 2>/dev/null; then
  echo "SKIP: python3-pyatspi is not installed (scripts/deps.sh test)"
  exit 77
fi
for tool in dbus-run-session xvfb-run; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$pack" build --package -o "$tmp/lector.pkg" "$here/RUNTIME.PUB" >/dev/null || exit 1
export FOLVANE_HEADLESS=1 QT_QPA_PLATFORM=xcb FOLVANE_REGISTRY_DIR="$tmp/registry" HOME="$tmp"
# Qt offers its objects on the accessibility bus even when no desktop asked for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
dbus-run-session -- xvfb-run -a -n 180 sh -c "
  timeout 30 '$player' /R '$tmp/lector.pkg' & pid=\$!
  timeout 25 '$python' '$here/press.py' 20 'link:este enlace' 'button:Pulsar para terminar'; found=\$?
  wait \$pid
  exit \$found"
status=$?
if [ $status -ne 0 ]; then
  echo "FAIL: the link or the button was not pressed through AT-SPI (status $status)"
  exit 1
fi
for want in "link=followed" "pressed=yes"; do
  if ! grep -q "$want" "$tmp/result.vars" 2>/dev/null; then
    echo "FAIL: $want is missing: a script did not run"
    exit 1
  fi
done
echo "PASS: the link and the button pressed through AT-SPI ran their scripts"
