#!/bin/sh
# A normal user installs under a prefix of their own (cmake --install --prefix ~/.local):
# nothing is written outside the prefix, the autostart entry lands under it naming the
# program in full, and the install says how to enable it and why the udev rule was left out.
# Drives the real packaging/CMakeLists.txt in a scratch project that the user configures.
set -eu
SOURCE=$1
T=$(mktemp -d /tmp/korvel-user-prefix-XXXXXX)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$T/src"
cp -r "$SOURCE/config" "$SOURCE/packaging" "$T/src/"
cat >"$T/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(user_prefix NONE)
add_subdirectory(packaging)
CMAKE
chown -R nobody:nogroup "$T"
as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$T/home" "$@"; }

as_user cmake -Wno-dev -S "$T/src" -B "$T/build" -G Ninja >/dev/null
as_user cmake --install "$T/build" --prefix "$T/home/.local" >"$T/install.out" 2>&1 ||
  { cat "$T/install.out" >&2; fail "install as a normal user under ~/.local failed"; }

ENTRY="$T/home/.local/etc/xdg/autostart/korvel-scanner.desktop"
[ -f "$ENTRY" ] || fail "no autostart entry under the prefix"
grep -qx "Exec=$T/home/.local/bin/korvel-scanner" "$ENTRY" || fail "autostart entry: $(grep Exec "$ENTRY")"
[ -f "$T/home/.local/etc/korvel-scanner/config.xml" ] || fail "the shop's configuration not installed under the prefix"
[ -f "$T/home/.local/share/korvel-scanner/config/languages.xml" ] || fail "configuration not installed"
[ -f "$T/home/.local/share/applications/korvel-scanner.desktop" ] || fail "menu entry not installed"
if find "$T/home/.local" -name '*.rules' | grep -q .; then fail "a udev rule was installed under the prefix"; fi
grep -q "cp '$ENTRY' ~/.config/autostart/" "$T/install.out" || fail "no word on enabling the autostart entry"
grep -q "udev rule was not installed" "$T/install.out" || fail "no word on the skipped udev rule"
grep -q "$ENTRY" "$T/build/install_manifest.txt" || fail "autostart entry missing from the install manifest"
echo "1 passed, 0 failed"
