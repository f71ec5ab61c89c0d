#!/bin/sh
# The saved password through keyring sessions that come and go, with the real
# program, a umockdev scanner and a loopback shop that records every order:
# saved with an unlocked keyring; a start without any keyring and one with it
# locked post no password and leave the file's Password element untouched; with
# the keyring back the right password posts again. Last, a session bus whose
# keyring has no collection yet: a scan posts at once, no prompt holds it up.
set -eu
BUILD=$1
SOURCE=$2
SAVE_PASSWORD=$3
T=$(mktemp -d /tmp/korvel-keyring-XXXXXX)
SHOP=""
finish() {
  [ -f "$T/program.pid" ] && kill "$(cat "$T/program.pid")" 2>/dev/null || true
  [ -n "$SHOP" ] && kill "$SHOP" 2>/dev/null || true
  rm -rf "$T"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$T/program.out" ] && sed 's/^/  program: /' "$T/program.out" >&2; exit 1; }
. "$(dirname "$0")/../support/program_session.sh"

printf 'anna:s3cret pass\n' >"$T/accounts"
start_shop "$BUILD/bin/korvel-demo-shop" --accounts "$T/accounts"

# A program folder of its own, its configuration pointed at this shop.
mkdir -p "$T/bin" "$T/path"
cp "$BUILD/bin/korvel-scanner" "$BUILD/bin/libcsp2.so" "$T/bin/"
cp -r "$BUILD/bin/config" "$T/bin/config"
shop_config "$T/bin/config/config.xml"
printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$T" >"$T/path/xdg-open"
chmod +x "$T/path/xdg-open"

export HOME="$T/home" XDG_DATA_HOME="$T/home/data" KORVEL_SCANNER_SIM_DIR="$T/sim" PATH="$T/path:$PATH"
mkdir -p "$HOME"
PREFS="$XDG_DATA_HOME/Korvel scanner/preferences/preferences"

# in_session unlocked|locked|none command...: the keyring as it is at one login
in_session() {
  mode=$1; shift
  case $mode in
    unlocked) dbus-run-session -- sh "$SOURCE/tests/support/unlocked_keyring.sh" login-pw "$@" ;;
    locked) dbus-run-session -- "$@" ;;  # the keyring starts on demand, its collection locked
    none) DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$@" ;;
  esac
}

password_element() { sed -n 's:.*<Password>\(.*\)</Password>.*:\1:p' "$PREFS"; }
orders() { grep -c "$1" "$T/orders.log" 2>/dev/null || true; }

# scan session barcode expected-order-line: one start of the program with a scanner holding barcode
scan() {
  mode=$1 barcode=$2 expected=$3
  "$BUILD/bin/korvel-scanner-sim" add ttyACM0 "$barcode" >/dev/null
  rm -f "$T/program.pid"
  in_session "$mode" xvfb-run -a umockdev-run -d "$SOURCE/tools/scanner-simulator/scanner-device.umockdev" -- \
    sh -c 'echo $$ >"$0/program.pid"; exec "$0/bin/korvel-scanner"' "$T" >"$T/program.out" 2>&1 &
  session=$!
  i=0
  until grep -q "\"$barcode\"" "$T/orders.log" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 600 ] || fail "$mode: barcode $barcode never reached the shop"; sleep 0.1
  done
  grep "\"$barcode\"" "$T/orders.log" | grep -q "$expected" || fail "$mode: shop got $(grep "\"$barcode\"" "$T/orders.log")"
  # the cycle's last step is logged once the shop answered: every write came before
  i=0
  until grep -q "Posted 1 barcode(s) to .*: HTTP status" "$T/program.out"; do
    i=$((i + 1)); [ $i -lt 600 ] || fail "$mode: the program never logged the shop's answer"; sleep 0.1
  done
  kill "$(cat "$T/program.pid")"
  wait $session || true
}

in_session unlocked "$SAVE_PASSWORD" anna "s3cret pass" || fail "saving with the keyring"
SAVED=$(password_element)
[ -n "$SAVED" ] && [ "$SAVED" != "s3cret pass" ] || fail "saved element: $SAVED"
[ ! -e "$XDG_DATA_HOME/Korvel scanner/key" ] || fail "the key went to a file although the keyring answered"

scan unlocked 4001 'status 200, user "anna"'
[ "$(password_element)" = "$SAVED" ] || fail "unlocked: element changed"

for mode in none locked; do
  sed -i 's:<LastOrder>.*</LastOrder>:<LastOrder></LastOrder>:' "$PREFS"  # so the history write rewrites the file
  case $mode in none) barcode=4002 why="no desktop keyring" ;; locked) barcode=4003 why="keyring is locked" ;; esac
  scan $mode $barcode 'status 401, user "anna"'
  grep -q "The saved password could not be read: .*$why" "$T/program.out" || fail "$mode: the log does not say why"
  grep -q '<LastOrder>.' "$PREFS" || fail "$mode: the preferences were not rewritten"
  [ "$(password_element)" = "$SAVED" ] || fail "$mode: element changed to $(password_element)"
done

scan unlocked 4004 'status 200, user "anna"'
[ "$(password_element)" = "$SAVED" ] || fail "back: element changed"

# A new login whose keyring has no collection yet, and a password typed into the file.
export HOME="$T/fresh" XDG_DATA_HOME="$T/fresh/data"
PREFS="$XDG_DATA_HOME/Korvel scanner/preferences/preferences"
mkdir -p "$XDG_DATA_HOME/Korvel scanner/preferences"
printf '<Preferences><Username>anna</Username><Password>s3cret pass</Password></Preferences>\n' >"$PREFS"
scan locked 4005 'status 200, user "anna"'
grep -q '<LastOrder>.' "$PREFS" || fail "fresh: the last order was not recorded"
echo "1 passed, 0 failed"
