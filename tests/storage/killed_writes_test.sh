#!/bin/sh
# Writes killed half-way, as a power cut or a kill would: strace sends SIGKILL at
# the key file's write, at its rename, at the preferences' rename (the save of a
# password without a keyring) and at the rename of the day's history file (the
# real program with a umockdev scanner). Afterwards the next save and the next
# scan work as if nothing had happened: the password saved, protected and posted
# right, the order sent once, no temporary file left, an earlier order kept once.
# Last, a key file that cannot be written is named as the cause of a refused save.
set -eu
BUILD=$1
SOURCE=$2
SAVE_PASSWORD=$3
T=$(mktemp -d /tmp/korvel-killed-XXXXXX)
SHOP=""
finish() {
  [ -f "$T/program.pid" ] && kill "$(cat "$T/program.pid")" 2>/dev/null || true
  [ -n "$SHOP" ] && kill "$SHOP" 2>/dev/null || true
  rm -rf "$T"
}
trap finish EXIT
fail() { echo "FAIL: $row: $*" >&2; [ -f "$T/program.out" ] && sed 's/^/  program: /' "$T/program.out" >&2; exit 1; }
. "$(dirname "$0")/../support/program_session.sh"

printf 'anna:s3cret pass\n' >"$T/accounts"
start_shop "$BUILD/bin/korvel-demo-shop" --accounts "$T/accounts"
stage_program "$BUILD"
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent PATH="$T/path:$PATH"
# strace's -P looks at a rename's source only, a random temporary name here: renames are counted instead
kill_rename() { echo "-e trace=rename -e inject=rename:signal=KILL:when=$1"; }

# killed PATH STRACE-OPTIONS COMMAND...: COMMAND under strace, killed where the options say,
# among the calls on PATH when it is not empty
killed() {
  target=$1 options=$2; shift 2
  # shellcheck disable=SC2086
  if [ -n "$target" ]; then set -- -P "$target" $options "$@"; else set -- $options "$@"; fi
  timeout 120 strace -f -qq -o /dev/null "$@" >"$T/killed.out" 2>&1 || true
}

# scan [STRACE-OPTIONS]: one start of the program with the scanner at ttyACM0;
# without strace, until the order page opens
scan() {
  rm -f "$T/opened" "$T/program.pid"
  if [ $# -gt 0 ]; then
    # strace inside the session: xauth, started by xvfb-run, renames files of its own
    # shellcheck disable=SC2086
    timeout 120 xvfb-run -a umockdev-run -d "$SOURCE/tools/scanner-simulator/scanner-device.umockdev" -- \
      strace -f -qq -o /dev/null $1 "$T/bin/korvel-scanner" >"$T/killed.out" 2>&1 || true
    return
  fi
  xvfb-run -a umockdev-run -d "$SOURCE/tools/scanner-simulator/scanner-device.umockdev" -- \
    sh -c 'echo $$ >"$0/program.pid"; exec "$0/bin/korvel-scanner"' "$T" >"$T/program.out" 2>&1 &
  session=$!
  i=0
  until [ -s "$T/opened" ]; do
    i=$((i + 1)); [ $i -lt 300 ] || fail "no order page"; sleep 0.1
  done
  # the day's history takes the shop's answer last: every other write came before it
  i=0
  until grep -qs 'outcome="200"' "$DATA/history/$(date +%-d_%-m_%Y).xml"; do
    i=$((i + 1)); [ $i -lt 300 ] || fail "the shop's answer never reached the history: $(ls "$DATA/history")"; sleep 0.1
  done
  kill "$(cat "$T/program.pid")"
  wait $session || true
}

leftovers() { find "$XDG_DATA_HOME" -name '*.tmp-*' | tr '\n' ' '; }

for row in key_write key_rename preferences_rename history_rename; do
  export HOME="$T/$row" XDG_DATA_HOME="$T/$row/data" KORVEL_SCANNER_SIM_DIR="$T/$row/sim"
  DATA="$XDG_DATA_HOME/Korvel scanner"
  PREFS="$DATA/preferences/preferences"
  mkdir -p "$DATA/preferences" "$DATA/history"
  : >"$T/orders.log"
  case $row in
    key_write) killed "$DATA/key" "-e trace=write -e inject=write:signal=KILL" "$SAVE_PASSWORD" anna "s3cret pass" ;;
    key_rename) killed "" "$(kill_rename 1)" "$SAVE_PASSWORD" anna "s3cret pass" ;;
    preferences_rename)  # with the key file in place, the first rename is the preferences'
      "$SAVE_PASSWORD" anna "an older pass" || fail "the first save failed"
      killed "" "$(kill_rename 1)" "$SAVE_PASSWORD" anna "s3cret pass"
      ;;
    history_rename)
      "$SAVE_PASSWORD" anna "s3cret pass" || fail "the first save failed"  # so no key is made during the scan
      DAY="$DATA/history/$(date +%-d_%-m_%Y).xml"
      printf '<?xml version="1.0" encoding="utf-8"?>\n<Barcodes>\n  <Barcode time="" data="earlier"/>\n</Barcodes>\n' \
        >"$DAY"
      "$BUILD/bin/korvel-scanner-sim" add ttyACM0 4001 >/dev/null
      scan "$(kill_rename 2)"  # the first keeps the earlier order, the second replaces the day's file
      [ -e "$DATA/history/$(date +%-d_%-m_%Y)-1.xml" ] || fail "the kill came before the earlier order was kept"
      ;;
  esac
  if [ $row != history_rename ]; then
    "$SAVE_PASSWORD" anna "s3cret pass" 2>"$T/save.err" || fail "the next save failed: $(cat "$T/save.err")"
    grep -q '<Password>s3cret pass</Password>' "$PREFS" && fail "the password was saved in clear"
    [ "$(stat -c %s "$DATA/key")" -eq 32 ] || fail "key file of $(stat -c %s "$DATA/key") bytes"
    "$BUILD/bin/korvel-scanner-sim" add ttyACM0 4001 >/dev/null
  fi
  scan
  [ "$(grep -c '"4001"' "$T/orders.log")" -eq 1 ] || fail "orders: $(cat "$T/orders.log")"
  grep '"4001"' "$T/orders.log" | grep -q 'status 200, user "anna"' || fail "shop got: $(cat "$T/orders.log")"
  [ -z "$(leftovers)" ] || fail "left over: $(leftovers)"
  if [ $row = history_rename ]; then
    [ ! -e "$DATA/history/$(date +%-d_%-m_%Y)-2.xml" ] || fail "the earlier order was kept twice"
    grep -q 'data="earlier"' "$DATA/history/$(date +%-d_%-m_%Y)-1.xml" || fail "the earlier order was lost"
    grep -q 'data="4001"' "$DAY" || fail "the day's file: $(cat "$DAY")"
  fi
done
# A key file that cannot be written at all (a folder in its place): the refusal names it, not the keyring.
row=key_unwritable
export HOME="$T/$row" XDG_DATA_HOME="$T/$row/data"
DATA="$XDG_DATA_HOME/Korvel scanner"
mkdir -p "$DATA/key"
"$SAVE_PASSWORD" anna "s3cret pass" 2>"$T/save.err" && fail "saved without a key"
grep -q "key file could not be written ('$DATA/key': Is a directory)" "$T/save.err" || fail "told: $(cat "$T/save.err")"
grep -q "keyring is unlocked" "$T/save.err" && fail "the keyring was blamed: $(cat "$T/save.err")"
echo "1 passed, 0 failed"
