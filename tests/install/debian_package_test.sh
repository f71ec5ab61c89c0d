#!/bin/sh
# Builds korvel-scanner_<version>_amd64.deb from the build folder, checks it with lintian,
# installs it with apt-get, runs the installed program end to end (loopback shop, simulated
# scanner plugged in, order received, history written, page opened), then purges it and
# checks that nothing of it is left. Needs root (apt-get); runs alone (it changes the system).
set -eu
BUILD=$1
SOURCE=$2
T=$(mktemp -d /tmp/korvel-deb-XXXXXX)
SHOP=""
PROGRAM=""
APT="apt-get -y -qq -o DPkg::Lock::Timeout=300"
finish() {
  status=$?
  set +e
  [ -n "$PROGRAM" ] && kill "$PROGRAM" 2>/dev/null && wait "$PROGRAM" 2>/dev/null
  [ -n "$SHOP" ] && kill "$SHOP" 2>/dev/null
  dpkg-query -W korvel-scanner >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive $APT purge korvel-scanner >/dev/null 2>&1
  rm -rf "$T"
  exit $status
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/../support/program_session.sh"
export DEBIAN_FRONTEND=noninteractive

# 1. The package.
(cd "$BUILD" && cpack -G DEB -B "$T/package" >"$T/cpack.out" 2>&1) || { cat "$T/cpack.out" >&2; fail "cpack"; }
DEB=$(ls "$T"/package/korvel-scanner_*_amd64.deb)
VERSION=$(dpkg-deb -f "$DEB" Version)
[ "$(basename "$DEB")" = "korvel-scanner_${VERSION}_amd64.deb" ] || fail "package name $(basename "$DEB")"
dpkg-deb -f "$DEB" Depends | grep -q 'libwxgtk3.2' || fail "no dependencies from dpkg-shlibdeps"
dpkg-deb -f "$DEB" Depends | grep -q 'libcurl4' || fail "libcurl, loaded at the first upload, is not among the dependencies"

# lintian: errors never; warnings only the ones accepted (see the README's Install section).
lintian --tag-display-limit 0 "$DEB" >"$T/lintian.out" 2>/dev/null || true
if grep -E '^[EW]: ' "$T/lintian.out" | grep -v -E 'no-manual-page'; then fail "lintian"; fi

# 2. Installed the way a user does it.
dpkg-query -W korvel-scanner >/dev/null 2>&1 && $APT purge korvel-scanner >/dev/null
$APT install "$DEB" >"$T/apt.out" 2>&1 || { cat "$T/apt.out" >&2; fail "apt-get install"; }
dpkg-query -L korvel-scanner >"$T/files"
for f in /usr/bin/korvel-scanner /usr/bin/korvel-scanner-sim /usr/bin/korvel-demo-shop \
         /usr/lib/korvel-scanner/libcsp2.so "/usr/share/Korvel scanner/config/config.xml" \
         "/usr/share/Korvel scanner/config/languages.xml" /usr/share/applications/korvel-scanner.desktop \
         /etc/xdg/autostart/korvel-scanner.desktop /usr/lib/udev/rules.d/70-korvel-scanner.rules; do
  [ -e "$f" ] || fail "not installed: $f"
done

# 3. The demo path against the installed files only.
start_shop /usr/bin/korvel-demo-shop
# as a shop deploys its own config.xml
sed -i "s#http://127.0.0.1:8765#$URL#g" "/usr/share/Korvel scanner/config/config.xml"

user_session
korvel-scanner-sim add ttyACM0 4001 '40\x1d02'
korvel-scanner-sim plug ttyACM0
if [ -n "${DISPLAY:-}" ]; then RUN=""; else RUN="xvfb-run -a"; fi
(cd / && PATH="$T/path:$PATH" exec $RUN umockdev-wrapper korvel-scanner) >"$T/program.out" 2>&1 &
PROGRAM=$!
wait_for_page
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=""
kill "$SHOP"; SHOP=""
grep -qx "$URL/orders/1" "$T/opened" || fail "opened $(cat "$T/opened")"
grep -q '2 barcode(s).*"4001"' "$T/orders.log" || fail "shop got $(cat "$T/orders.log")"
ls "$XDG_DATA_HOME/Korvel scanner/history/"*.xml >/dev/null 2>&1 || fail "no history written"
grep -q 'data="4001"' "$XDG_DATA_HOME/Korvel scanner/history/"*.xml || fail "history lacks 4001"

# 4. Purged: nothing of it is left.
$APT purge korvel-scanner >"$T/apt.out" 2>&1 || { cat "$T/apt.out" >&2; fail "apt-get purge"; }
! dpkg-query -W korvel-scanner >/dev/null 2>&1 || fail "still known to dpkg after purge"
left=""
while IFS= read -r f; do
  [ -d "$f" ] && continue
  [ -e "$f" ] || [ -L "$f" ] && left="$left $f"
done <"$T/files"
for d in /usr/lib/korvel-scanner "/usr/share/Korvel scanner" /usr/share/doc/korvel-scanner; do
  [ -e "$d" ] && left="$left $d"
done
[ -z "$left" ] || fail "left after purge:$left"
echo "1 passed, 0 failed"
