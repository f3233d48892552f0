#!/usr/bin/env bash
# Round trip of folvane-pack: build a package and an executable, list, check, extract, then damage.
# Usage: round_trip.sh PATH-TO-folvane-pack
set -uo pipefail
pack="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; fails=$((fails + 1)); }
expect_status() {  # expect_status WANT DESCRIPTION -- command...
  local want=$1 what=$2; shift 3
  "$@" >"$work/out.txt" 2>"$work/err.txt"
  local got=$?
  if [[ $got == "$want" ]]; then ok "$what"; else bad "$what (exit $got, wanted $want)"; cat "$work/err.txt"; fi
}

demo="$work/demo"
mkdir -p "$demo" "$work/far"
printf '[Publication]\r\nTitle=Agenda\r\n' >"$demo/RUNTIME.PUB"
echo 'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAEUlEQVR4nGMQUDBogGEGZA4AQDoFQcxoG70AAAAASUVORK5CYII=' |
  base64 -d >"$demo/pic.png"
seq 1 20000 >"$demo/numbers.txt"
printf 'raw bytes' >"$work/far/data.bin"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[[ -f $font ]] && cp "$font" "$demo/Font.ttf"

# Help on every verb.
for verb in build list extract check; do
  expect_status 0 "$verb --help" -- "$pack" "$verb" --help
  grep -q "Usage: folvane-pack $verb" "$work/out.txt" || bad "$verb --help text"
done
expect_status 0 "general help" -- "$pack" --help
expect_status 2 "unknown verb" -- "$pack" frobnicate

# A package of the folder.
expect_status 0 "build package" -- "$pack" build --package --dir "$demo" -o "$work/demo.pkg" "$demo/RUNTIME.PUB" \
  --raw-file '0:C:\data\far.bin='"$work/far/data.bin" --file '..\..\escape.txt='"$demo/numbers.txt"
expect_status 0 "list package" -- "$pack" list "$work/demo.pkg"
list="$work/list.txt"
cp "$work/out.txt" "$list"
grep -q 'application mode: 3 (package)' "$list" || bad "package mode listed"
grep -Eq '^ +1  zlib .* RUNTIME.PUB$' "$list" || bad "RUNTIME.PUB kind 1 compressed"
grep -Eq '^ +3  zlib .* 3x2 alpha +embedded:\\\\\\pic.png$' "$list" || bad "picture kind 3 with its facts"
grep -Eq '^ +0  raw  +9 .*C:\\data\\far.bin$' "$list" || bad "raw file kept raw"
[[ -f $font ]] && { grep -Eq '^ +6  zlib .*embedded:\\\\\\Font.ttf$' "$list" || bad "font kind 6"; }
grep -q 'RUNTIME.PUB.*RUNTIME.PUB' "$list" && bad "publication embedded twice"
expect_status 0 "check package" -- "$pack" check "$work/demo.pkg"

# Extract everything: same bytes, nothing outside the folder.
expect_status 0 "extract all" -- "$pack" extract "$work/demo.pkg" -o "$work/x/y"
for f in RUNTIME.PUB pic.png numbers.txt; do
  cmp -s "$demo/$f" "$work/x/y/$f" || bad "extracted $f differs"
done
cmp -s "$work/far/data.bin" "$work/x/y/far.bin" || bad "extracted far.bin differs"
cmp -s "$demo/numbers.txt" "$work/x/y/escape.txt" || bad "escape.txt written inside the folder"
[[ -e $work/escape.txt || -e $work/x/escape.txt ]] && bad "a file escaped the folder"
expect_status 0 "extract again skips existing files" -- "$pack" extract "$work/demo.pkg" -o "$work/x/y"
grep -q 'skipped (exists)' "$work/err.txt" || bad "existing files reported as skipped"
expect_status 0 "extract one by name, forced" -- "$pack" extract --force -o "$work/one" "$work/demo.pkg" 'EMBEDDED:\\\PIC.PNG'
[[ $(ls "$work/one") == pic.png ]] || bad "only pic.png extracted"
expect_status 1 "extract a missing name" -- "$pack" extract -o "$work/one" "$work/demo.pkg" nothing.txt

# An executable: the player in front, application fields in the header.
printf 'PLAYER-IMAGE' >"$work/player"
expect_status 0 "build executable" -- "$pack" build --player "$work/player" -o "$work/app" --app-mode 0 \
  --single-instance --display 800x600x16 --splash 'embedded:\\\pic.png' --dir "$demo" "$demo/RUNTIME.PUB"
[[ $(head -c 12 "$work/app") == PLAYER-IMAGE ]] || bad "player image in front"
[[ -x $work/app ]] || bad "executable bit set"
expect_status 0 "list executable" -- "$pack" list "$work/app"
grep -q 'single instance: yes' "$work/out.txt" || bad "single instance listed"
grep -q 'display: 800x600x16' "$work/out.txt" || bad "display block listed"
grep -q 'splash: "embedded:\\\\\\pic.png"' "$work/out.txt" || bad "splash listed"
expect_status 0 "check executable" -- "$pack" check "$work/app"
expect_status 0 "build screen saver test run" -- "$pack" build --player "$work/player" -o "$work/saver.scr" \
  --app-mode 1 --preview P --test-run 3 --start-page 4 --debugger-folder 'C:\dbg' "$demo/RUNTIME.PUB"
grep -q 'no embedded file named P' "$work/err.txt" || bad "missing preview warned about"
expect_status 0 "list screen saver" -- "$pack" list "$work/saver.scr"
grep -q 'test-run mode: 3 (start page 4)' "$work/out.txt" || bad "test-run mode listed"
grep -q 'preview: "P"' "$work/out.txt" || bad "preview listed"

# Entry layouts: picture facts in every record (the default, or asked for) or in kind 3 records only.
for facts in default all kind3; do
  opt=(); [[ $facts != default ]] && opt=(--entry-facts "$facts")
  want='entry layout: facts in every entry'; [[ $facts == kind3 ]] && want='entry layout: facts in kind-3 entries only'
  expect_status 0 "build package, entry facts $facts" -- "$pack" build --package "${opt[@]}" --dir "$demo" \
    --file 'C:\after.txt='"$demo/numbers.txt" -o "$work/facts-$facts.pkg" "$demo/RUNTIME.PUB"
  expect_status 0 "list, entry facts $facts" -- "$pack" list "$work/facts-$facts.pkg"
  grep -qx "$want" "$work/out.txt" || bad "list names the layout ($facts)"
  grep -Eq '^ +3  zlib .* 3x2 alpha +embedded:\\\\\\pic.png$' "$work/out.txt" || bad "picture facts read back ($facts)"
  grep -Eq '^ +0  zlib .* - +C:\\after.txt$' "$work/out.txt" || bad "entry after the picture read back ($facts)"
  expect_status 0 "check, entry facts $facts" -- "$pack" check "$work/facts-$facts.pkg"
  grep -qx "$want" "$work/out.txt" || bad "check names the layout ($facts)"
  grep -q '0 damaged' "$work/out.txt" || bad "nothing damaged ($facts)"
  expect_status 0 "extract, entry facts $facts" -- "$pack" extract "$work/facts-$facts.pkg" -o "$work/facts-$facts"
  for f in RUNTIME.PUB pic.png numbers.txt; do
    cmp -s "$demo/$f" "$work/facts-$facts/$f" || bad "extracted $f differs ($facts)"
  done
  cmp -s "$demo/numbers.txt" "$work/facts-$facts/after.txt" || bad "extracted after.txt differs ($facts)"
done
cmp -s "$work/facts-default.pkg" "$work/facts-all.pkg" || bad "--entry-facts all is the default"
cmp -s "$work/facts-all.pkg" "$work/facts-kind3.pkg" && bad "--entry-facts kind3 writes other bytes"
expect_status 2 "bad --entry-facts" -- "$pack" build --package --entry-facts some -o "$work/p.pkg" "$demo/RUNTIME.PUB"
grep -q -- '--entry-facts wants all or kind3' "$work/err.txt" || bad "bad --entry-facts explained"

# Option errors.
expect_status 2 "package needs .pkg" -- "$pack" build --package -o "$work/p.exe" "$demo/RUNTIME.PUB"
expect_status 2 ".pkg needs --package" -- "$pack" build --player "$work/player" -o "$work/p.pkg" "$demo/RUNTIME.PUB"
expect_status 2 "application fields refused in a package" -- "$pack" build --package --app-mode 1 -o "$work/p.pkg"
expect_status 2 "preview needs mode 1" -- "$pack" build --player "$work/player" -o "$work/p" --preview x
expect_status 2 "display needs mode 0" -- "$pack" build --player "$work/player" -o "$work/p" --app-mode 2 --display 1x1x8
expect_status 2 "bad display" -- "$pack" build --player "$work/player" -o "$work/p" --display 800x600
expect_status 2 "start page needs mode 3" -- "$pack" build --player "$work/player" -o "$work/p" --start-page 2
expect_status 2 "missing file" -- "$pack" build --package -o "$work/p.pkg" --file "a=$work/none"
expect_status 2 "malformed --file" -- "$pack" build --package -o "$work/p.pkg" --file "nothing"
expect_status 1 "missing player" -- "$pack" build --player "$work/none" -o "$work/p" "$demo/RUNTIME.PUB"

# Damage: a flipped byte inside a compressed entry, and a cut file.
cp "$work/demo.pkg" "$work/hurt.pkg"
line=$(grep -E 'numbers.txt$' "$list" | head -1)
stored=$(awk '{print $3}' <<<"$line"); offset=$(awk '{print $5}' <<<"$line")
pos=$((offset + stored / 2))
byte=$(dd if="$work/hurt.pkg" bs=1 skip=$pos count=1 2>/dev/null | od -An -tu1 | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$work/hurt.pkg" bs=1 seek=$pos conv=notrunc 2>/dev/null
expect_status 1 "check finds the damaged entry" -- "$pack" check "$work/hurt.pkg"
grep -q 'damaged: embedded:\\\\\\numbers.txt' "$work/err.txt" || bad "damaged entry named"
head -c 100 "$work/demo.pkg" >"$work/cut.pkg"
expect_status 1 "check refuses a cut file" -- "$pack" check "$work/cut.pkg"
expect_status 1 "list refuses a cut file" -- "$pack" list "$work/cut.pkg"

echo "$fails failure(s)"
[[ $fails == 0 ]]
