#!/bin/sh
# The package checks that install: run by debian_package_test.sh as root in a throwaway
# Debian root of their own (never on a real machine), on a display, with DEB, DEMO,
# NEWDEB, NEWDEMO, VERSION, NEWER and T (a scratch folder) set.
set -eu
BUILD=$1
SOURCE=$2
SHOP=""
PROGRAM=""
APT="apt-get -y -qq -o DPkg::Lock::Timeout=300"
finish() {
  status=$?
  set +e
  [ -n "$PROGRAM" ] && kill "$PROGRAM" 2>/dev/null && wait "$PROGRAM" 2>/dev/null
  [ -n "$SHOP" ] && kill "$SHOP" 2>/dev/null
  exit $status
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$SOURCE/tests/support/program_session.sh"
export DEBIAN_FRONTEND=noninteractive
CONFIG=/etc/korvel-scanner/config.xml

# 2. The customer's package alone, installed the way a user does it.
$APT install "$DEB" >"$T/apt.out" 2>&1 || { cat "$T/apt.out" >&2; fail "apt-get install"; }
dpkg-query -L korvel-scanner >"$T/files"
for f in /usr/bin/korvel-scanner "$CONFIG" "/usr/share/korvel-scanner/config/languages.xml" \
         /usr/share/applications/korvel-scanner.desktop /usr/share/metainfo/org.example.korvel_scanner.metainfo.xml \
         /usr/share/man/man1/korvel-scanner.1.gz /etc/xdg/autostart/korvel-scanner.desktop \
         /usr/lib/udev/rules.d/70-korvel-scanner.rules; do
  [ -e "$f" ] || fail "not installed: $f"
done
for size in 16 22 24 32 48 64 96 128 256; do
  [ -e "/usr/share/icons/hicolor/${size}x$size/apps/korvel-scanner.png" ] || fail "no ${size}px icon"
done
grep -qx 'Categories=Office;' /usr/share/applications/korvel-scanner.desktop || fail "not one main category"
grep -q 'link=""' "$CONFIG" || fail "the installed config.xml names a shop"
appstreamcli validate --no-net /usr/share/metainfo/org.example.korvel_scanner.metainfo.xml >"$T/appstream.out" 2>&1 ||
  { cat "$T/appstream.out" >&2; fail "appstreamcli validate"; }
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l /usr/share/man/man1/korvel-scanner.1.gz >"$T/man.out" 2>"$T/man.err" ||
  fail "man -l"
[ ! -s "$T/man.err" ] || { cat "$T/man.err" >&2; fail "man -l warns"; }
grep -q '/etc/korvel-scanner/config.xml' "$T/man.out" || fail "the manual page names no configuration file"
# the version built, not a fixed one
check_version() {
  grep -q "Korvel Scanner $1" "$T/man.out" || fail "the manual page's footer is not of $1: $(tail -n 1 "$T/man.out")"
  grep -q "<release version=\"$1\" date=\"[0-9-]*\"" /usr/share/metainfo/org.example.korvel_scanner.metainfo.xml ||
    fail "the metainfo's release is not $1: $(grep '<release' /usr/share/metainfo/org.example.korvel_scanner.metainfo.xml)"
  zcat /usr/share/doc/korvel-scanner/changelog.gz | head -n 1 | grep -q "^korvel-scanner ($1) " ||
    fail "the changelog's entry is not of $1: $(zcat /usr/share/doc/korvel-scanner/changelog.gz | head -n 1)"
}
check_version "$VERSION"

# 3. A scanner plugged in, no scanner library installed: a box says what is missing and where
#    it was looked for; the log says the same.
user_session
KORVEL_SIM=$BUILD/bin/korvel-scanner-sim  # the build's; the demo package is not installed
"$KORVEL_SIM" add ttyACM0 4001 >/dev/null
"$KORVEL_SIM" plug ttyACM0
(cd / && PATH="$T/path:$PATH" exec umockdev-wrapper korvel-scanner) >"$T/program.out" 2>&1 &
PROGRAM=$!
i=0
until grep -q 'The scanner cannot be read' "$T/program.out"; do
  i=$((i + 1)); [ $i -lt 300 ] || { cat "$T/program.out" >&2; fail "no word of the missing library"; }; sleep 0.1
done
grep -q "libcsp2.so was not found in /usr/bin, /usr/lib/korvel-scanner and the system's library search path" \
  "$T/program.out" || { cat "$T/program.out" >&2; fail "the log does not say where the library was looked for"; }
# the box on the real display: a dialog window titled Korvel Scanner
box=""
i=0
while [ -z "$box" ]; do
  for w in $(xdotool search --onlyvisible --name '^Korvel Scanner$' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG && box=$w
  done
  i=$((i + 1)); [ -n "$box" ] || [ $i -lt 300 ] || { cat "$T/program.out" >&2; fail "no box on the screen"; }
  [ -n "$box" ] || sleep 0.1
done
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=""
"$KORVEL_SIM" unplug ttyACM0

# 4. The shop's configuration: edited, then a reinstall and an upgrade keep it.
start_shop "$BUILD/bin/korvel-demo-shop"
shop_config "$CONFIG"
cp "$CONFIG" "$T/edited.xml"
$APT install --reinstall "$DEB" >"$T/apt.out" 2>&1 || { cat "$T/apt.out" >&2; fail "apt-get install --reinstall"; }
cmp -s "$CONFIG" "$T/edited.xml" || fail "a reinstall put back the sample config.xml"
$APT install "$NEWDEB" >"$T/apt.out" 2>&1 || { cat "$T/apt.out" >&2; fail "apt-get install of $NEWER"; }
[ "$(dpkg-query -W -f='${Version}' korvel-scanner)" = "$NEWER" ] || fail "not upgraded to $NEWER"
cmp -s "$CONFIG" "$T/edited.xml" || fail "the upgrade to $NEWER put back the sample config.xml"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l /usr/share/man/man1/korvel-scanner.1.gz >"$T/man.out" 2>/dev/null
check_version "$NEWER"
kill "$SHOP"; SHOP=""

# 5. The demo package beside it: an order reaches the installed demo shop.
$APT install "$NEWDEMO" >"$T/apt.out" 2>&1 || { cat "$T/apt.out" >&2; fail "apt-get install of the demo package"; }
for f in /usr/lib/korvel-scanner/libcsp2.so /usr/bin/korvel-scanner-sim /usr/bin/korvel-demo-shop \
         /usr/share/korvel-scanner-demo/config.xml; do
  [ -e "$f" ] || fail "not installed by the demo package: $f"
done
dpkg-query -L korvel-scanner-demo >>"$T/files"
start_shop /usr/bin/korvel-demo-shop
shop_config "$CONFIG"
rm -f "$T/opened"
korvel-scanner-sim clear ttyACM0  # it still holds what the program could not read without a library
korvel-scanner-sim add ttyACM0 4001 '40\x1d02'
korvel-scanner-sim plug ttyACM0
(cd / && PATH="$T/path:$PATH" exec umockdev-wrapper korvel-scanner) >"$T/program.out" 2>&1 &
PROGRAM=$!
wait_for_page
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=""
kill "$SHOP"; SHOP=""
grep -qx "$URL/orders/1" "$T/opened" || fail "opened $(cat "$T/opened")"
grep -q '2 barcode(s).*"4001"' "$T/orders.log" || fail "shop got $(cat "$T/orders.log")"
grep -q 'data="4001"' "$XDG_DATA_HOME/Korvel scanner/history/"*.xml || fail "history lacks 4001"
# the customer's package alone upgraded takes the demo package of the older version away, as the README says
$APT install "$DEB" --allow-downgrades >"$T/apt.out" 2>&1 || { cat "$T/apt.out" >&2; fail "apt-get install of $VERSION"; }
! dpkg-query -W -f='${Status}' korvel-scanner-demo 2>/dev/null | grep -q 'install ok installed' ||
  fail "the demo package of $NEWER stayed beside the program of $VERSION"

# 6. Purged: nothing of either is left, the shop's configuration included.
$APT purge korvel-scanner-demo korvel-scanner >"$T/apt.out" 2>&1 || { cat "$T/apt.out" >&2; fail "apt-get purge"; }
! dpkg-query -W korvel-scanner >/dev/null 2>&1 || fail "still known to dpkg after purge"
left=""
while IFS= read -r f; do
  [ -d "$f" ] && continue
  [ -e "$f" ] || [ -L "$f" ] && left="$left $f"
done <"$T/files"
for d in /usr/lib/korvel-scanner "/usr/share/korvel-scanner" /usr/share/korvel-scanner-demo /etc/korvel-scanner \
         /usr/share/doc/korvel-scanner /usr/share/doc/korvel-scanner-demo; do
  [ -e "$d" ] && left="$left $d"
done
[ -z "$left" ] || fail "left after purge:$left"
echo "1 passed, 0 failed"
