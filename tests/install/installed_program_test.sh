#!/bin/sh
# Installs into a scratch prefix and runs the installed program once: it must find
# its configuration and scanner library there, read a simulated scanner, post to a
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

# Staged, so the absolute autostart and udev destinations land under the stage, not on this machine.
DESTDIR="$T/stage" cmake --install "$BUILD" --prefix /usr >/dev/null
PREFIX="$T/stage/usr"

for f in "$PREFIX/bin/korvel-scanner" "$PREFIX/lib/korvel-scanner/libcsp2.so" "$PREFIX/bin/korvel-scanner-sim" "$PREFIX/bin/korvel-demo-shop" \
         "$PREFIX/share/Korvel scanner/config/config.xml" "$PREFIX/share/Korvel scanner/config/languages.xml" \
         "$PREFIX/share/Korvel scanner/config/information/en.htm" "$PREFIX/share/applications/korvel-scanner.desktop" \
         "$PREFIX/share/icons/hicolor/96x96/apps/korvel-scanner.png" \
         "$T/stage/etc/xdg/autostart/korvel-scanner.desktop" "$T/stage/etc/udev/rules.d/70-korvel-scanner.rules"; do
  [ -e "$f" ] || fail "not installed: $f"
done
grep -q '^Exec=korvel-scanner$' "$T/stage/etc/xdg/autostart/korvel-scanner.desktop" || fail "autostart entry"
grep -q '^Icon=korvel-scanner$' "$PREFIX/share/applications/korvel-scanner.desktop" || fail "menu entry icon"

# A shop on a free port, and the installed configuration pointed at it.
"$PREFIX/bin/korvel-demo-shop" --port 0 --orders-log "$T/orders.log" >"$T/shop.out" 2>&1 &
SHOP=$!
i=0
until grep -q "listening on" "$T/shop.out"; do
  i=$((i + 1)); [ $i -lt 100 ] || fail "shop did not start"; sleep 0.1
done
URL=$(grep -o 'http://127.0.0.1:[0-9]*' "$T/shop.out" | head -n 1)
sed -i "s#http://127.0.0.1:8765#$URL#g" "$PREFIX/share/Korvel scanner/config/config.xml"

export HOME="$T/home" XDG_DATA_HOME="$T/home/data" KORVEL_SCANNER_SIM_DIR="$T/sim" UMOCKDEV_DIR="$T/udev"
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
mkdir -p "$HOME" "$XDG_DATA_HOME/Korvel scanner/preferences" "$T/path" "$UMOCKDEV_DIR"
printf '<Preferences><Username>demo</Username><Password>demo123</Password></Preferences>\n' \
  >"$XDG_DATA_HOME/Korvel scanner/preferences/preferences"
printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$T" >"$T/path/xdg-open"
chmod +x "$T/path/xdg-open"
"$PREFIX/bin/korvel-scanner-sim" add ttyACM0 4001 4002 >/dev/null
"$PREFIX/bin/korvel-scanner-sim" plug ttyACM0

# Started from another folder: the configuration is found from the program's own place.
(cd / && PATH="$T/path:$PATH" exec umockdev-wrapper "$PREFIX/bin/korvel-scanner") >"$T/program.out" 2>&1 &
PROGRAM=$!
i=0
until [ -s "$T/opened" ]; do
  i=$((i + 1))
  [ $i -lt 300 ] || { cat "$T/program.out" >&2; fail "the installed program opened no page"; }
  sleep 0.1
done
grep -q '^http://127.0.0.1:[0-9]*/orders/1$' "$T/opened" || fail "opened $(cat "$T/opened")"
grep -q '"4001" "4002"' "$T/orders.log" || fail "shop got $(cat "$T/orders.log")"
echo "1 passed, 0 failed"
