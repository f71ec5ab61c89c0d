#!/bin/sh
# Installs into a stage (the files a package gets) and into a scratch prefix, and runs the
# installed program once: it must find its configuration and scanner library there, read a simulated scanner, post to a
# shop and open the order page. Also checks the desktop and autostart entries.
set -eu
BUILD=$1
SOURCE=$2
T=$(mktemp -d /tmp/korvel-install-XXXXXX)
SHOP=""
PROGRAM=""
finish() {
  if [ -n "$PROGRAM" ]; then
    kill "$PROGRAM" 2>/dev/null || true
    wait "$PROGRAM" 2>/dev/null || true
  fi
  [ -n "$SHOP" ] && kill "$SHOP" 2>/dev/null || true
  rm -rf "$T"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/../support/program_session.sh"

# Staged, so the absolute autostart, udev and /etc destinations land under the stage, not on this machine.
DESTDIR="$T/stage" cmake --install "$BUILD" --prefix /usr >/dev/null
PREFIX="$T/stage/usr"

for f in "$PREFIX/bin/korvel-scanner" "$PREFIX/lib/korvel-scanner/libcsp2.so" "$PREFIX/bin/korvel-scanner-sim" "$PREFIX/bin/korvel-demo-shop" \
         "$T/stage/etc/korvel-scanner/config.xml" "$PREFIX/share/korvel-scanner/config/languages.xml" \
         "$PREFIX/share/korvel-scanner/config/information/en.htm" "$PREFIX/share/applications/korvel-scanner.desktop" \
         "$PREFIX/share/icons/hicolor/96x96/apps/korvel-scanner.png" "$PREFIX/share/icons/hicolor/256x256/apps/korvel-scanner.png" \
         "$PREFIX/share/metainfo/org.example.korvel_scanner.metainfo.xml" "$PREFIX/share/man/man1/korvel-scanner.1" \
         "$T/stage/etc/xdg/autostart/korvel-scanner.desktop" "$T/stage/etc/udev/rules.d/70-korvel-scanner.rules"; do
  [ -e "$f" ] || fail "not installed: $f"
done
[ ! -e "$PREFIX/share/korvel-scanner/config/config.xml" ] || fail "config.xml installed beside the program's data, not under etc"
grep -q '^Exec=korvel-scanner$' "$T/stage/etc/xdg/autostart/korvel-scanner.desktop" || fail "autostart entry"
grep -q '^Icon=korvel-scanner$' "$PREFIX/share/applications/korvel-scanner.desktop" || fail "menu entry icon"

# Installed into a prefix of its own, the program reads <prefix>/etc/korvel-scanner/config.xml.
PREFIX="$T/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
start_shop "$PREFIX/bin/korvel-demo-shop"
shop_config "$PREFIX/etc/korvel-scanner/config.xml"

user_session
"$PREFIX/bin/korvel-scanner-sim" add ttyACM0 4001 4002 >/dev/null
"$PREFIX/bin/korvel-scanner-sim" plug ttyACM0

# Started from another folder: the configuration is found from the program's own place.
(cd / && PATH="$T/path:$PATH" exec umockdev-wrapper "$PREFIX/bin/korvel-scanner") >"$T/program.out" 2>&1 &
PROGRAM=$!
wait_for_page
grep -q '^http://127.0.0.1:[0-9]*/orders/1$' "$T/opened" || fail "opened $(cat "$T/opened")"
grep -q '"4001" "4002"' "$T/orders.log" || fail "shop got $(cat "$T/orders.log")"
echo "1 passed, 0 failed"
