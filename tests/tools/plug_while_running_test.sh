#!/bin/sh
# korvel-scanner-sim plug / unplug against the running program: the scanner present at
# start gives the first order; unplugged, filled again and plugged back in while the
# program runs, it gives a second order at a loopback shop, and the second page opens.
set -eu
BIN=$1
T=$(mktemp -d /tmp/korvel-plug-XXXXXX)
SHOP=""
PROGRAM=""
finish() {
  status=$?
  set +e
  [ -n "$PROGRAM" ] && kill "$PROGRAM" 2>/dev/null && wait "$PROGRAM" 2>/dev/null
  [ -n "$SHOP" ] && kill "$SHOP" 2>/dev/null
  rm -rf "$T"
  exit $status
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$T/program.out" ] && sed 's/^/  program: /' "$T/program.out" >&2; exit 1; }
. "$(dirname "$0")/../support/program_session.sh"
wait_for() {  # wait_for DESCRIPTION COMMAND...: up to 30 s
  what=$1; shift; i=0
  until "$@"; do i=$((i + 1)); [ $i -lt 300 ] || fail "$what"; sleep 0.1; done
}

start_shop "$BIN/korvel-demo-shop"

# The program with a configuration of its own that names this shop.
mkdir -p "$T/program"
cp "$BIN/korvel-scanner" "$BIN/libcsp2.so" "$T/program/"
cp -r "$BIN/config" "$T/program/config"
shop_config "$T/program/config/config.xml"

user_session

"$BIN/korvel-scanner-sim" add ttyACM0 4001 4002
"$BIN/korvel-scanner-sim" plug ttyACM0
if [ -n "${DISPLAY:-}" ]; then RUN=""; else RUN="xvfb-run -a"; fi
PATH="$T/path:$PATH" $RUN umockdev-wrapper "$T/program/korvel-scanner" >"$T/program.out" 2>&1 &
PROGRAM=$!
lines() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
wait_for "no first order" lines "$T/opened" 1

"$BIN/korvel-scanner-sim" unplug ttyACM0
"$BIN/korvel-scanner-sim" add ttyACM0 5001
"$BIN/korvel-scanner-sim" plug ttyACM0
wait_for "plugging the scanner in while the program ran gave no second order" lines "$T/opened" 2

[ "$(wc -l <"$T/orders.log")" -eq 2 ] || fail "orders: $(cat "$T/orders.log")"
sed -n 1p "$T/orders.log" | grep -q '"4001" "4002"' || fail "first order: $(sed -n 1p "$T/orders.log")"
sed -n 2p "$T/orders.log" | grep -q '"5001"' || fail "second order: $(sed -n 2p "$T/orders.log")"
if sed -n 2p "$T/orders.log" | grep -q '4001'; then fail "the cleared batch was sent again"; fi
sed -n 2p "$T/opened" | grep -q "^$URL/orders/2$" || fail "second page: $(sed -n 2p "$T/opened")"

# Errors a user can make are named.
"$BIN/korvel-scanner-sim" plug ttyACM0 2>"$T/err" && fail "plugging in twice succeeded"
grep -q "already plugged in" "$T/err" || fail "plug twice: $(cat "$T/err")"
env -u UMOCKDEV_DIR "$BIN/korvel-scanner-sim" plug ttyACM1 2>"$T/err" && fail "plug without a testbed succeeded"
grep -q "UMOCKDEV_DIR" "$T/err" || fail "plug without testbed: $(cat "$T/err")"
echo "1 passed, 0 failed"
