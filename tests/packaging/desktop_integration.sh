#!/usr/bin/env bash
# Desktop integration of an installed player. Usage: desktop_integration.sh BUILD-DIR SOURCE-DIR
# Tools the distribution has but this machine lacks are reported as skipped, never as passed.
set -uo pipefail
build="$1"
src="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; fails=$((fails + 1)); }
skip() { echo "skipped: $*"; }
# expect_status WANT DESCRIPTION -- command...: runs it, output in $work/out.txt and err.txt.
expect_status() {
  local want=$1 what=$2; shift 3
  "$@" >"$work/out.txt" 2>"$work/err.txt"
  local got=$?
  if [[ $got == "$want" ]]; then ok "$what"; else bad "$what (exit $got, wanted $want)"; cat "$work/err.txt"; fi
}
# expect_text FILE TEXT DESCRIPTION
expect_text() { if grep -qF -- "$2" "$1"; then ok "$3"; else bad "$3: '$2' missing"; cat "$1"; fi; }

# The command-line manners, with no display and no platform chosen.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u FOLVANE_HEADLESS)
player="$build/bin/RIVaze5"
expect_status 0 "RIVaze5 --help without a display" -- "${nodisplay[@]}" "$player" --help
expect_text "$work/out.txt" "/R FILE" "--help names the switches"
expect_text "$work/out.txt" "FOLVANE_HEADLESS" "--help names the environment"
expect_text "$work/out.txt" "Exit status" "--help names the exit codes"
expect_status 0 "RIVaze5 --version without a display" -- "${nodisplay[@]}" "$player" --version
expect_text "$work/out.txt" "RIVaze5 5." "--version gives the player's version"
expect_text "$work/out.txt" "player version 564.1" "--version gives what publications are told"
expect_status 2 "an unknown option is refused" -- "${nodisplay[@]}" "$player" --frobnicate
expect_text "$work/err.txt" "unknown option --frobnicate" "the refusal says why"
for tool in folvane-pack folvane-image; do
  expect_status 0 "$tool --version" -- "${nodisplay[@]}" "$build/bin/$tool" --version
  expect_text "$work/out.txt" "$tool 5." "$tool names its version"
done

# Install into a temporary prefix.
prefix="$work/prefix"
expect_status 0 "cmake --install" -- cmake --install "$build" --prefix "$prefix"
for f in bin/RIVaze5 bin/folvane-pack bin/folvane-image lib/rivaze/libfolvane-trace.so \
         share/applications/org.rivaze.RIVaze5.desktop share/icons/hicolor/scalable/apps/org.rivaze.RIVaze5.svg \
         share/mime/packages/org.rivaze.RIVaze5.xml share/metainfo/org.rivaze.RIVaze5.metainfo.xml \
         share/man/man1/RIVaze5.1.gz share/man/man1/folvane-pack.1.gz share/man/man1/folvane-image.1.gz; do
  if [[ -f "$prefix/$f" ]]; then ok "installed $f"; else bad "not installed: $f"; fi
done
for page in "$prefix"/share/man/man1/*.1.gz; do
  if gzip -dc "$page" | grep -q '^\.TH '; then ok "man page $(basename "$page") reads"; else bad "man page $page"; fi
done
desktop="$prefix/share/applications/org.rivaze.RIVaze5.desktop"
expect_text "$desktop" "Exec=RIVaze5 %f" "the desktop entry hands the file over"
expect_text "$desktop" "Exec=RIVaze5 --confined %f" "the desktop entry offers to play confined"
expect_text "$desktop" "application/x-folvane-package" "the desktop entry opens packages"
expect_text "$desktop" "application/x-ms-dos-executable" "the desktop entry offers itself for programs"
if command -v desktop-file-validate >/dev/null; then
  expect_status 0 "desktop-file-validate" -- desktop-file-validate "$desktop"
else skip "desktop-file-validate (desktop-file-utils not installed)"; fi
if command -v appstreamcli >/dev/null; then
  expect_status 0 "appstreamcli validate" -- appstreamcli validate --no-net \
    "$prefix/share/metainfo/org.rivaze.RIVaze5.metainfo.xml"
else skip "appstreamcli (appstream not installed)"; fi

# A package to open, made with the installed packer.
pub="$work/pub"
mkdir -p "$pub"
printf 'Title=Abrir\r\nStartupAction=SetVar "[abierto]" "si"\xb6SaveVariables "[PubDir]result.vars"\xb6Exit "" ""\r\nNewPage=Uno\r\n' \
  >"$pub/RUNTIME.PUB"
expect_status 0 "folvane-pack builds a package" -- env QT_QPA_PLATFORM=offscreen \
  "$prefix/bin/folvane-pack" build --package -o "$work/show.pkg" "$pub/RUNTIME.PUB"
echo "just text" >"$work/notes.txt"
printf 'xar!\0\0\0\0' >"$work/installer.pkg"

# The file type, in a private XDG data folder, as a desktop's file manager sees it.
if command -v update-mime-database >/dev/null && command -v xdg-mime >/dev/null && command -v gio >/dev/null; then
  mkdir -p "$work/xdg/mime/packages"
  cp "$prefix/share/mime/packages/org.rivaze.RIVaze5.xml" "$work/xdg/mime/packages/"
  update-mime-database "$work/xdg/mime" >/dev/null 2>&1
  query() { XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME="$work/xdg" xdg-mime query filetype "$1" 2>/dev/null; }
  [[ $(query "$work/show.pkg") == application/x-folvane-package ]] && ok "a package is ours" ||
    bad "a package reads as $(query "$work/show.pkg")"
  [[ $(query "$work/notes.txt") == text/plain ]] && ok "a text file is not ours" ||
    bad "a text file reads as $(query "$work/notes.txt")"
  [[ $(query "$work/installer.pkg") != application/x-folvane-package ]] && ok "another format's .pkg is not taken" ||
    bad "an installer archive was taken for a package"
else skip "file type check (shared-mime-info, xdg-utils or gio missing)"; fi

# Opened the way a desktop opens it: the file as the only argument.
headless=(env FOLVANE_HEADLESS=1 QT_QPA_PLATFORM=offscreen HOME="$work" FOLVANE_REGISTRY_DIR="$work/registry")
expect_status 0 "the installed player plays a package given alone" -- timeout 60 "${headless[@]}" "$prefix/bin/RIVaze5" "$work/show.pkg"
if grep -q "abierto=si" "$work/result.vars" 2>/dev/null; then ok "the publication ran"; else bad "the publication did not run"; fi
expect_status 2 "a file without a publication is refused" -- timeout 60 "${headless[@]}" "$prefix/bin/RIVaze5" "$work/notes.txt"
expect_text "$work/err.txt" "no contiene ninguna publicaci" "the refusal says the file holds no publication"
if grep -q "Imposible acceder" "$work/err.txt"; then bad "the refusal uses the damaged-publication message"; else ok "no damaged-publication wording"; fi

# The Debian package.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  debdir="$work/deb"
  mkdir -p "$debdir"
  if (cd "$build" && cpack -G DEB -B "$debdir" >"$work/cpack.txt" 2>&1); then
    deb=$(ls "$debdir"/*.deb 2>/dev/null | head -1)
    if [[ -n "$deb" ]] && dpkg-deb --info "$deb" >"$work/info.txt"; then
      ok "cpack made $(basename "$deb")"
      expect_text "$work/info.txt" "libqt6widgets6" "the package depends on the Qt it links"
      expect_text "$work/info.txt" "qt6-qpa-plugins" "the package depends on Qt's platform plugins"
      dpkg-deb --contents "$deb" >"$work/contents.txt"
      expect_text "$work/contents.txt" "./usr/bin/RIVaze5" "the package holds the player"
      expect_text "$work/contents.txt" "org.rivaze.RIVaze5.desktop" "the package holds the desktop entry"
    else bad "no package made"; cat "$work/cpack.txt"; fi
  else bad "cpack failed"; cat "$work/cpack.txt"; fi
else skip "Debian package (dpkg-dev not installed)"; fi

echo "$fails failure(s)"
[[ $fails -eq 0 ]]
