#!/bin/sh
# A Secret Service that the session bus can start but that never comes up (its
# start-up waits far beyond any test): with a password typed into the file by
# hand, the real program reads a umockdev scanner, posts to a loopback shop and
# records the order while the keyring is still being waited for. No scan may
# wait on the keyring: the order arrives long before the bus gives up on it.
set -eu
BUILD=$1
SOURCE=$2
T=$(mktemp -d /tmp/korvel-stall-XXXXXX)
SHOP=""
SESSION=""
finish() {
  # the program first: its session then ends and takes its bus along
  [ -f "$T/program.pid" ] && kill "$(cat "$T/program.pid")" 2>/dev/null || true
  [ -n "$SESSION" ] && wait "$SESSION" 2>/dev/null || true
  [ -f "$T/service.pid" ] && kill "$(cat "$T/service.pid")" 2>/dev/null || true
  [ -n "$SHOP" ] && kill "$SHOP" 2>/dev/null || true
  rm -rf "$T"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$T/program.out" ] && sed 's/^/  program: /' "$T/program.out" >&2; exit 1; }
. "$(dirname "$0")/../support/program_session.sh"

printf 'anna:s3cret pass\n' >"$T/accounts"
start_shop "$BUILD/bin/korvel-demo-shop" --accounts "$T/accounts"
stage_program "$BUILD"
mkdir -p "$T/services"

# the keyring's name is activatable, but what the bus starts never takes it
printf '#!/bin/sh\necho $$ >"%s/service.pid"\nexec sleep 600\n' "$T" >"$T/never-starts"
chmod +x "$T/never-starts"
printf '[D-BUS Service]\nName=org.freedesktop.secrets\nExec=%s/never-starts\n' "$T" \
  >"$T/services/org.freedesktop.secrets.service"
cat >"$T/session.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$T</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$T/services</servicedir>
  <limit name="service_start_timeout">300000</limit>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOF

export HOME="$T/home" XDG_DATA_HOME="$T/home/data" KORVEL_SCANNER_SIM_DIR="$T/sim" PATH="$T/path:$PATH"
PREFS="$XDG_DATA_HOME/Korvel scanner/preferences/preferences"
mkdir -p "$(dirname "$PREFS")"
printf '<Preferences><Username>anna</Username><Password>s3cret pass</Password></Preferences>\n' >"$PREFS"
"$BUILD/bin/korvel-scanner-sim" add ttyACM0 4001 >/dev/null

dbus-run-session --config-file="$T/session.conf" -- xvfb-run -a umockdev-run \
  -d "$SOURCE/tools/scanner-simulator/scanner-device.umockdev" -- \
  sh -c 'echo $$ >"$0/program.pid"; exec "$0/bin/korvel-scanner"' "$T" >"$T/program.out" 2>&1 &
SESSION=$!

# a bound on a hang only: a keyring call waits 25 s for its answer, a scan takes a second or two
i=0
until [ -s "$T/opened" ]; do
  i=$((i + 1)); [ $i -lt 200 ] || fail "no order page within 20 s: the scan waited on the keyring"; sleep 0.1
done
grep '"4001"' "$T/orders.log" | grep -q 'status 200, user "anna"' || fail "shop got: $(cat "$T/orders.log")"
"$BUILD/bin/korvel-scanner-sim" show ttyACM0 | grep -q '^barcode' && fail "the scanner was not cleared"
HISTORY=$(ls "$XDG_DATA_HOME/Korvel scanner/history/")
grep -q 'data="4001"' "$XDG_DATA_HOME/Korvel scanner/history/$HISTORY" || fail "history: $HISTORY"
grep -q '<LastOrder>.' "$PREFS" || fail "the last order was not recorded"
grep -q '<Password>s3cret pass</Password>' "$PREFS" || fail "the typed password was lost: $(cat "$PREFS")"
grep '^korvel-scanner:' "$T/program.out" | grep -qi 'error' && fail "the user was told of an error"
kill "$(cat "$T/program.pid")"
wait $SESSION || true
SESSION=""

# Without any keyring the typed password is protected in the background, with the key file.
rm -f "$T/opened"
"$BUILD/bin/korvel-scanner-sim" add ttyACM0 4002 >/dev/null
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent xvfb-run -a umockdev-run \
  -d "$SOURCE/tools/scanner-simulator/scanner-device.umockdev" -- \
  sh -c 'echo $$ >"$0/program.pid"; exec "$0/bin/korvel-scanner"' "$T" >"$T/program.out" 2>&1 &
SESSION=$!
i=0
until [ -s "$T/opened" ] && [ -e "$XDG_DATA_HOME/Korvel scanner/key" ] && ! grep -q '<Password>s3cret pass' "$PREFS"; do
  i=$((i + 1)); [ $i -lt 300 ] || fail "without a keyring: $(cat "$PREFS")"; sleep 0.1
done
grep '"4002"' "$T/orders.log" | grep -q 'status 200, user "anna"' || fail "shop got: $(cat "$T/orders.log")"
echo "1 passed, 0 failed"
