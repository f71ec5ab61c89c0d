#!/bin/bash
# Checks the two Debian packages, korvel-scanner (customers) and korvel-scanner-demo
# (simulator, demo shop), as a shop and a customer meet them. Here, read-only: the
# customer's package holds nothing of the demo, its dependencies and conffile, lintian -I.
# Then, in a throwaway Debian root (debian_package_root.sh; the packages and the root
# come from debian_root_setup.sh), everything that installs them with apt. This
# machine's own dpkg is never used to change anything: a Korvel Scanner installed
# here, its /etc/korvel-scanner and a running copy stay as they are, which the test
# checks at its end. Needs root (mounts, chroot).
set -euo pipefail
BUILD=$1
SOURCE=$2
ROOT_LOG_NAME=package-root
. "$SOURCE/scripts/debian-root.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root: mounts and chroot"
OUT=$BUILD/debian-packages
[ -f "$OUT/versions" ] && [ -f "$OUT/root-packages" ] || fail "no packages in $OUT: run the test install.debian_root first"
. "$OUT/versions"
T=$(mktemp -d /tmp/korvel-deb-XXXXXX)
trap 'rm -rf "$T"' EXIT
CONFIG=/etc/korvel-scanner/config.xml

# What this machine has of Korvel Scanner: compared at the end.
host_state() {
  dpkg-query -W -f='${Package} ${Version} ${db:Status-Abbrev}\n' korvel-scanner korvel-scanner-demo 2>/dev/null || true
  [ ! -d /etc/korvel-scanner ] || find /etc/korvel-scanner -type f -exec sha256sum {} +
}
host_state >"$T/host.before"

DEB="$OUT/current/korvel-scanner_${VERSION}_amd64.deb"
DEMO="$OUT/current/korvel-scanner-demo_${VERSION}_amd64.deb"
NEWDEB="$OUT/newer/korvel-scanner_${NEWER}_amd64.deb"
NEWDEMO="$OUT/newer/korvel-scanner-demo_${NEWER}_amd64.deb"
for f in "$DEB" "$DEMO" "$NEWDEB" "$NEWDEMO"; do [ -f "$f" ] || fail "no $(basename "$f") (made: $(ls "$OUT"/current "$OUT"/newer))"; done

# 1. The customer's package: the product only.
dpkg-deb -c "$DEB" | awk '{print $NF}' >"$T/contents"
if grep -E 'libcsp2|korvel-scanner-sim|korvel-demo-shop|demo' "$T/contents"; then fail "the customer's package holds the demo"; fi
dpkg-deb -f "$DEB" Depends >"$T/depends"
grep -q 'libwxgtk3.2' "$T/depends" || fail "no dependencies from dpkg-shlibdeps: $(cat "$T/depends")"
grep -q 'libcurl4' "$T/depends" || fail "libcurl, loaded at the first upload, is not among the dependencies"
if grep -q 'httplib' "$T/depends"; then fail "the customer's package depends on cpp-httplib: $(cat "$T/depends")"; fi
dpkg-deb -f "$DEMO" Depends | grep -q "korvel-scanner (= $VERSION)" || fail "the demo package does not depend on its program"
dpkg-deb -e "$DEB" "$T/control"
grep -qx "$CONFIG" "$T/control/conffiles" || fail "$CONFIG is no conffile"

# lintian with the informational tags: no error, warning or hardening tag (the demo package:
# but cpack's ldconfig call, see packaging/CMakeLists.txt).
for deb in "$DEB" "$DEMO"; do
  lintian -I --tag-display-limit 0 "$deb" >"$T/lintian.out" 2>&1 || true
  if grep -E '^[EW]: |hardening' "$T/lintian.out" | grep -v 'korvel-scanner-demo: maintscript-calls-ldconfig'; then
    fail "lintian -I $(basename "$deb")"
  fi
done

# 2-6 in a throwaway root over the set-up's layer: its own processes, mounts, display
# and loopback; the packages, the sources and the build (for the simulator) bound in.
read -r -a packages <"$OUT/root-packages"
root_layer package-test "${packages[@]}"
bind_ro() { printf 'mkdir -p "$R%s" && mount --bind "%s" "$R%s" && mount -o remount,bind,ro "$R%s"; ' "$1" "$1" "$1" "$1"; }
ROOT_SETUP="$(bind_ro "$SOURCE")$(bind_ro "$BUILD")$(bind_ro "$OUT") mkdir -p \"\$R$T\" && mount --bind \"$T\" \"\$R$T\""
ROOT_WORK_TMPFS=1 root_run "$ROOT_LAYER" overlay none "$T/root" \
  "DEB='$DEB' DEMO='$DEMO' NEWDEB='$NEWDEB' NEWDEMO='$NEWDEMO' VERSION='$VERSION' NEWER='$NEWER' T='$T' \
   sh '$SOURCE/tests/support/with_display.sh' sh '$SOURCE/tests/install/debian_package_root.sh' '$BUILD' '$SOURCE'" ||
  fail "the packages' checks in the throwaway root"

host_state >"$T/host.after"
diff "$T/host.before" "$T/host.after" >&2 || fail "this machine's own Korvel Scanner changed (above: before <, after >)"
echo "1 passed, 0 failed"
