#!/bin/sh
# The order history with the real program on a desktop (openbox, trayer, the
# accessibility bus), a umockdev scanner and a loopback shop that records every
# order, driven by accessible names (AT-SPI) and the tray menu (xdotool).
#   order_history_program_test.sh BUILD SOURCE resend   the shop down for one order, up for the next;
#                                                       the first is sent again from the history window
#   order_history_program_test.sh BUILD SOURCE outcomes what the row, the box and the tooltip say per outcome
#   order_history_program_test.sh BUILD SOURCE account  the refusal when the keyring is locked; a keyring
#                                                       prompt cancelled at Save keeps the username
#   order_history_program_test.sh BUILD SOURCE language in Dutch with no browser: the boxes of the order page
#                                                       and the Register link, the history window, and
#                                                       the box of a missing scanner library
#   order_history_program_test.sh BUILD SOURCE startup  the start's protection of a typed password, with the
#                                                       window never shown; a Save while the keyring still works on it
#   order_history_program_test.sh BUILD SOURCE upgrade  the day a user upgrades: an order the previous version
#                                                       recorded today, then the day's next order, then Send again
#                                                       on the earlier order's row
#   order_history_program_test.sh BUILD SOURCE support  the support information copied from the tray menu: the
#                                                       version and the order, never a secret or a barcode
#   order_history_program_test.sh BUILD SOURCE firstday the installed sample config.xml (no shop set): the links,
#                                                       an upload and an empty history each say what is missing
#   order_history_program_test.sh BUILD SOURCE clicks   a double click on "Resend Last Order" posts once; a sent
#                                                       last order is asked about; Exit answers that question
#   order_history_program_test.sh BUILD SOURCE trickle  a shop that trickles its reply: a notice says where the
#                                                       order goes, the history opens meanwhile (its Send again
#                                                       waits), the upload ends at its bound as not reached
#   order_history_program_test.sh BUILD SOURCE trickle_exit  the same shop: Exit from the tray ends the upload
#                                                       and the program at once
set -eu
BUILD=$1
SOURCE=$2
CASE=$3
if [ "${KORVEL_IN_DESKTOP:-}" != 1 ]; then
  # a session bus of its own carries the accessibility bus; a display of its own the desktop;
  # a runtime folder of its own the accessibility bus's socket, which is named by neither
  export KORVEL_IN_DESKTOP=1
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/korvel-runtime-XXXXXX)
  export XDG_RUNTIME_DIR
  # -noreset: the checks that come before the desktop connect and leave; a reset then would refuse openbox
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24 -noreset" sh "$0" "$@"
fi

T=$(mktemp -d /tmp/korvel-history-XXXXXX)
SHOP=""
PROGRAM=""
DESKTOP=""
finish() {
  status=$?
  set +e
  [ -n "$PROGRAM" ] && kill "$PROGRAM" 2>/dev/null && wait "$PROGRAM" 2>/dev/null
  [ -n "$SHOP" ] && kill "$SHOP" 2>/dev/null
  for pid in $DESKTOP; do kill "$pid" 2>/dev/null; kill -CONT "$pid" 2>/dev/null; done  # a stopped keyring too
  rm -rf "$T"
  case $XDG_RUNTIME_DIR in /tmp/korvel-runtime-*) rm -rf "$XDG_RUNTIME_DIR" ;; esac
  exit $status
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$T/program.out" ] && sed 's/^/  program: /' "$T/program.out" >&2; exit 1; }
. "$SOURCE/tests/support/program_session.sh"
wait_for() {  # wait_for DESCRIPTION COMMAND...: up to 30 s
  what=$1; shift; i=0
  until "$@"; do i=$((i + 1)); [ $i -lt 300 ] || fail "$what"; sleep 0.1; done
}
ui() { /usr/bin/python3 "$SOURCE/tests/ui/atspi_driver.py" korvel-scanner "$@"; }
SIM="$BUILD/bin/korvel-scanner-sim"

# every GTK program of the desktop asks the session bus for the accessibility bus at its start;
# started on demand on a busy machine it can hold them all up, so it comes first
a11y_up() {
  dbus-send --session --reply-timeout=2000 --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1
}
wait_for "the accessibility bus never answered on the session bus" a11y_up
# and its registry, which every program registers with at its start: a program that
# started before it answered stays out of reach of the tests for good
registry_up() {
  timeout 5 /usr/bin/python3 -c 'import sys, gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi
sys.exit(Atspi.get_desktop(0).get_name() != "main")' 2>/dev/null
}
wait_for "the accessibility registry never answered" registry_up
openbox >"$T/openbox.out" 2>&1 &
DESKTOP="$!"
# the tray comes once the window manager runs, as on a desktop: it names itself on the root window
wm_named() {
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*# //p')
  [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q Openbox
}
i=0
until wm_named; do
  i=$((i + 1))
  [ $i -lt 300 ] || fail "openbox never named itself on the root window: openbox" \
    "$(kill -0 "$DESKTOP" 2>/dev/null && echo runs || echo has ended), it said: $(cat "$T/openbox.out")"
  sleep 0.1
done
trayer --edge top --align left --widthtype request --height 24 --SetDockType true >"$T/trayer.out" 2>&1 &
TRAYER=$!
DESKTOP="$DESKTOP $TRAYER"
# the panel that holds the icons, there once the program's icon is
panel() { xdotool search --classname '^panel$' 2>/dev/null | head -n1; }
i=0
until xdotool search --classname '^trayer$' >/dev/null 2>&1; do
  i=$((i + 1))
  [ $i -lt 300 ] || fail "no notification area: trayer $(kill -0 $TRAYER 2>/dev/null && echo runs || echo has ended)," \
    "it said: $(cat "$T/trayer.out")"
  sleep 0.1
done

PORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$T/program"
cp "$BUILD/bin/korvel-scanner" "$BUILD/bin/libcsp2.so" "$T/program/"
cp -r "$SOURCE/config" "$T/program/config"
sed "s#http://127.0.0.1:8765#http://127.0.0.1:$PORT#g" "$SOURCE/tools/demo-shop/demo-config.xml" \
  >"$T/program/config/config.xml"

# shop_up [OPTION...] / shop_down: the demo shop on the configured port, or none
shop_up() {
  shop_down
  rm -f "$T/shop.out"
  "$BUILD/bin/korvel-demo-shop" --port "$PORT" --orders-log "$T/orders.log" --quiet "$@" >"$T/shop.out" 2>&1 &
  SHOP=$!
  wait_for "the shop did not start" grep -q "listening on" "$T/shop.out"
}
shop_down() { [ -z "$SHOP" ] || { kill "$SHOP"; wait "$SHOP" 2>/dev/null || true; SHOP=""; }; }

start_program() {
  PATH="$T/path:$PATH" umockdev-wrapper "$T/program/korvel-scanner" >"$T/program.out" 2>&1 &
  PROGRAM=$!
}
stop_program() { kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=""; }
# plug BARCODE...: the scanner, holding these, is plugged in
plug() {
  "$SIM" unplug ttyACM0 >/dev/null 2>&1 || true
  "$SIM" add ttyACM0 "$@" >/dev/null
  "$SIM" plug ttyACM0
}
# the tooltip's count, as the program last set it
not_sent() { sed -n 's/.*Orders not sent: \([0-9]*\)\..*/\1/p' "$T/program.out" | tail -n1; }
opened() { [ -f "$T/opened" ] && wc -l <"$T/opened" || echo 0; }
all_sent() { ! ui rows "Order history" Orders | grep -v '| Sent$'; }
# rows_until DESCRIPTION CHECK: waits until CHECK accepts the history's rows, read into $rows;
# the counts come from a thread of their own after the rows, so a first look may show "..."
rows_until() {
  what=$1 check=$2 i=0
  until rows=$(ui rows "Order history" Orders) && $check; do
    i=$((i + 1)); [ $i -lt 60 ] || fail "$what: $rows"; sleep 0.2
  done
}
# predicates for wait_for, evaluated on every try
opened_at_least() { [ "$(opened)" -ge "$1" ]; }
not_sent_is() { [ "$(not_sent)" = "$1" ]; }
sent_with() { grep -c "^order .*$1" "$T/orders.log" 2>/dev/null || true; }
# boxes: reads and closes every box that comes, until none follows for 5 s; prints them all
boxes() {
  ui box || return 1
  while KORVEL_ATSPI_WAIT=5 ui box 2>/dev/null; do :; done
}
# exit_from_tray WHILE: the tray menu's Exit, chosen by its key; the program must end within 30 s
exit_from_tray() {
  xdotool mousemove --window "$(panel)" 12 12 click 3 sleep 2 key x
  ended() { ! kill -0 "$PROGRAM" 2>/dev/null; }
  wait_for "the program did not end on Exit $1" ended
  wait "$PROGRAM" 2>/dev/null || true
  PROGRAM=""
}
# open_history [ITEM TITLE]: the tray menu's item, in another language than English when given
open_history() {
  item=${1:-Order history...} title=${2:-Order history}
  # a right click on the icon, then the menu's item by its name; a click the icon did not take yet is tried again
  i=0
  until xdotool mousemove --window "$(panel)" 12 12 click 3 && KORVEL_ATSPI_WAIT=15 ui choose "$item"; do
    i=$((i + 1)); [ $i -lt 4 ] || fail "the tray menu never offered $item"
  done
  ui wait "$title"
}

resend_case() {
  user_session
  export DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS"
  # a FIFO named as an order: a reader that opened it would wait for a writer for good
  mkdir -p "$XDG_DATA_HOME/Korvel scanner/history"
  mkfifo "$XDG_DATA_HOME/Korvel scanner/history/1_12_2026.xml"
  start_program
  # before any scanner and with the window never shown, its controls are not built yet
  open_history
  # it still has the program's icon (the embedded one of 96 px), not the desktop's generic one
  icon=$(xprop -id "$(xdotool search --name '^Order history$' | head -n1)" _NET_WM_ICON | head -n1)
  echo "$icon" | grep -q 'Icon (96 x 96)' || fail "the history window's icon: $icon"
  ui press "Order history" "Close"
  plug 4711 4712
  box=$(ui box) || fail "no box after the shop could not be reached"
  echo "$box" | grep -q "could not be reached" || fail "box: $box"
  echo "$box" | grep -q '"Order history..."' || fail "the box does not say where the order is: $box"
  wait_for "the tooltip never counted one order not sent" not_sent_is 1

  # the not-reached order stays selected while a later order of the same day takes its file's name
  shop_up
  open_history
  ui select "Order history" Orders 0
  plug 5001
  wait_for "the second order opened no page" opened_at_least 1
  [ "$(sent_with '"5001"')" = 1 ] || fail "orders: $(cat "$T/orders.log")"
  [ "$(not_sent)" = 1 ] || fail "count after the second order: $(not_sent)"
  both_listed() {
    [ "$(echo "$rows" | grep -c .)" = 2 ] && echo "$rows" | head -n1 | grep -q "| 2 | Not reached$" &&
      echo "$rows" | grep -q "| 1 | Sent$"
  }
  rows_until "the history never listed the not-sent order first and the sent one after it" both_listed
  barcodes_shown() { ui rows "Order history" "Barcodes of the selected order" | grep -q "| 4712$"; }
  wait_for "the selected order is not the one not sent" barcodes_shown
  # its barcodes, as the shop's order form takes them, on the desktop's clipboard
  ui press "Order history" "Copy barcodes"
  i=0
  until copied=$(timeout 5 /usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or "", end="")') &&
    [ "$copied" = "$(printf '4711\n4712')" ]; do
    i=$((i + 1)); [ $i -lt 20 ] || fail "the clipboard holds '$copied', not the order's barcodes 4711 4712"; sleep 0.5
  done
  # a double click on Send again, through X as a user's
  xdotool mousemove $(ui centre "Order history" "Send again") click --repeat 2 --delay 300 1
  wait_for "sending again opened no page" opened_at_least 2
  wait_for "the row never turned Sent: $(ui rows "Order history" Orders)" all_sent
  wait_for "the tooltip count did not go to 0" not_sent_is 0
  # a second click that came after the row turned Sent asks first; it is not answered yes
  if question=$(KORVEL_ATSPI_WAIT=3 ui box-text 2>/dev/null); then
    echo "$question" | grep -q "already took this order" || fail "after the double click: $question"
    xdotool key Escape
    wait_for "the second click's question stayed" sh -c "grep -q 'was not sent again' '$T/program.out'"
  fi
  [ "$(sent_with '"4711" "4712"$')" = 1 ] || fail "the shop got: $(cat "$T/orders.log")"
  [ "$(grep -c . "$T/orders.log")" = 2 ] || fail "the shop got more: $(cat "$T/orders.log")"

  # an order the shop took goes again only when the user says so: Escape and the default send nothing
  ui select "Order history" Orders 1
  asked=$(grep -c 'was not sent again' "$T/program.out" || true)
  for answer in Escape Return; do
    ui press "Order history" "Send again"
    question=$(ui box-text) || fail "sending a sent order again asked nothing"
    echo "$question" | grep -q "already took this order" || fail "question: $question"
    xdotool key "$answer"
    asked=$((asked + 1))
    wait_for "the answer $answer was not taken" sh -c "[ \$(grep -c 'was not sent again' '$T/program.out') = $asked ]"
  done
  [ "$(grep -c . "$T/orders.log")" = 2 ] || fail "a sent order went again: $(cat "$T/orders.log")"

  # an order whose file is deleted meanwhile: the box says the file is gone
  shop_down
  plug 6001
  box=$(boxes) || fail "no box after the shop could not be reached"
  shop_up
  wait_for "the third order is not listed first" sh -c "/usr/bin/python3 '$SOURCE/tests/ui/atspi_driver.py' korvel-scanner rows 'Order history' Orders | head -n1 | grep -q '| 1 | Not reached\$'"
  xdotool mousemove $(ui row-centre "Order history" Orders 0) click 1
  wait_for "the third order's barcodes are not shown" sh -c "/usr/bin/python3 '$SOURCE/tests/ui/atspi_driver.py' korvel-scanner rows 'Order history' 'Barcodes of the selected order' | grep -q '| 6001\$'"
  rm "$(grep -l -D skip '"6001"' "$XDG_DATA_HOME/Korvel scanner/history/"*.xml)"
  ui press "Order history" "Send again"
  box=$(boxes) || fail "sending a deleted order said nothing"
  echo "$box" | grep -q "is gone" || fail "the box does not say the file is gone: $box"
  ! echo "$box" | grep -q "could not be read as an order" || fail "box: $box"

  # the main window's two Save buttons tell a screen reader which is which
  xdotool mousemove --window "$(panel)" 12 12 click --repeat 2 --delay 100 1
  buttons=$(ui buttons "Korvel Scanner")
  echo "$buttons" | grep -qx "Save account" && echo "$buttons" | grep -qx "Save settings" ||
    fail "the Save buttons are named: $buttons"
}

# outcome SHOP-OPTIONS ROW BOX-SAYS BOX-POINTS-TO-HISTORY COUNT: one scan against the shop as given
outcome_case() {
  name=$1 shop=$2 row=$3 says=$4 points=$5 count=$6
  rm -rf "$T/home" "$T/opened" "$T/sim" "$T/udev" "$T/orders.log"
  user_session
  export DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS"
  case $shop in
    down) shop_down ;;
    unwritable) shop_up --status 500; printf 'not a folder' >"$XDG_DATA_HOME/Korvel scanner/history" ;;
    no-account) shop_up; printf '<Preferences></Preferences>\n' >"$XDG_DATA_HOME/Korvel scanner/preferences/preferences" ;;
    wrong-password) printf 'demo:other\n' >"$T/accounts"; shop_up --accounts "$T/accounts" ;;
    normal) shop_up ;;
    *) shop_up --status "$shop" ;;
  esac
  plug 8001
  start_program
  if [ -n "$says" ]; then
    box=$(boxes) || fail "$name: no box"
    echo "$box" | grep -q "$says" || fail "$name: boxes: $box"
    if [ "$points" = yes ]; then
      echo "$box" | grep -q '"Order history..."' || fail "$name: the box does not point at the history: $box"
    else
      ! echo "$box" | grep -q 'Order history\|Resend Last Order' || fail "$name: the box points at a command: $box"
    fi
  else
    wait_for "$name: no page opened" opened_at_least 1
  fi
  wait_for "$name: the tooltip count is $(not_sent), not $count" not_sent_is "$count"
  open_history
  if [ -n "$row" ]; then
    one_row() { [ "$rows" = "$(echo "$rows" | head -n1)" ] && echo "$rows" | grep -q "| 1 | $row$"; }
    rows_until "$name: rows" one_row
  else
    rows=$(ui rows "Order history" Orders)
    [ -z "$rows" ] || fail "$name: rows: $rows"
  fi
  stop_program
  echo "ok $name"
}

# The saved password only a locked keyring holds: the refusal says so. Then a new
# login saved while the keyring is locked, its prompt cancelled: the username stays.
account_case() {
  user_session
  printf 'anna:s3cret pass\n' >"$T/accounts"
  shop_up --accounts "$T/accounts"
  PREFS="$XDG_DATA_HOME/Korvel scanner/preferences/preferences"
  rm -f "$PREFS"
  dbus-run-session -- sh "$SOURCE/tests/support/unlocked_keyring.sh" login-pw \
    "$BUILD/bin/save_password" anna "s3cret pass" || fail "saving with the keyring"
  saved=$(sed -n 's:.*<Password>\(.*\)</Password>.*:\1:p' "$PREFS")
  [ -n "$saved" ] || fail "no password saved"

  # this login's keyring starts on demand, locked; its prompts come to this display
  export DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS"
  dbus-update-activation-environment DISPLAY XAUTHORITY HOME XDG_DATA_HOME
  plug 9001
  start_program
  box=$(ui box) || fail "no box after the refusal"
  echo "$box" | grep -q "The saved password could not be read" || fail "box: $box"
  echo "$box" | grep -q "keyring is locked" || fail "the box does not say why: $box"
  grep -q 'refused: status 401, user "anna"' "$T/orders.log" || fail "orders: $(cat "$T/orders.log")"

  xdotool mousemove --window "$(panel)" 12 12 click --repeat 2 --delay 100 1
  ui fill "Korvel Scanner" text 0 bob
  ui fill "Korvel Scanner" "password text" 0 "new pass"
  ui press "Korvel Scanner" "Save account"
  KORVEL_ATSPI_WAIT=60 /usr/bin/python3 "$SOURCE/tests/ui/atspi_driver.py" gcr-prompter press-any Cancel
  box=$(ui box) || fail "nothing said after the prompt was cancelled"
  echo "$box" | grep -q "Your username was saved" || fail "box: $box"
  ! echo "$box" | grep -q "/org/freedesktop" || fail "the box shows a D-Bus path: $box"
  grep -q "<Username>bob</Username>" "$PREFS" || fail "the username was lost: $(cat "$PREFS")"
  [ "$(sed -n 's:.*<Password>\(.*\)</Password>.*:\1:p' "$PREFS")" = "$saved" ] || fail "the saved password changed"

  # Exit while a keyring that hangs still holds the new password back: the program waits, then says so
  keyring=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk '/uint32/ {print $2}')
  [ -n "$keyring" ] || fail "no keyring on the session bus"
  kill -STOP "$keyring"
  ui fill "Korvel Scanner" text 0 carol
  ui fill "Korvel Scanner" "password text" 0 "newer pass"
  ui press "Korvel Scanner" "Save account"
  xdotool mousemove --window "$(panel)" 12 12 click 3 sleep 2 key x
  box=$(ui box) || { kill -CONT "$keyring"; fail "closing while the password was being stored said nothing"; }
  kill -CONT "$keyring"
  echo "$box" | grep -q "The new password was not stored" || fail "box: $box"
  wait "$PROGRAM" 2>/dev/null || true
  PROGRAM=""
  grep -q "<Username>carol</Username>" "$PREFS" || fail "closing lost the username: $(cat "$PREFS")"
  [ "$(sed -n 's:.*<Password>\(.*\)</Password>.*:\1:p' "$PREFS")" = "$saved" ] || fail "closing changed the password"
}

# The saved language is Dutch and no browser opens: every box and the history speak Dutch.
language_case() {
  user_session
  export DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS"
  printf '<Preferences><Username>demo</Username><Password>demo123</Password><Language>Dutch</Language></Preferences>\n' \
    >"$XDG_DATA_HOME/Korvel scanner/preferences/preferences"
  printf '#!/bin/sh\nexit 3\n' >"$T/path/xdg-open"  # xdg-open's "no browser found"
  shop_up
  plug 8001 8002
  # the first box comes before the window was ever shown
  start_program
  box=$(ui box) || fail "no box when no browser opened the order page"
  echo "$box" | grep -q "Uw bestelling is verstuurd, maar er kon geen webbrowser worden geopend" || fail "box: $box"
  echo "$box" | grep -q "http://127.0.0.1:$PORT/orders/1" || fail "the box does not give the order page: $box"

  open_history "Bestelgeschiedenis..." "Bestelgeschiedenis"
  ui select "Bestelgeschiedenis" Bestellingen 0
  texts=""
  # the description wraps at the window's width: its lines are read as one
  described() {
    texts=$(ui labels "Bestelgeschiedenis" | tr '\n' ' ')
    echo "$texts" | grep -q ": 2 barcode(s). Resultaat: Verstuurd"
  }
  wait_for "the selected order is not described in Dutch: $texts" described
  echo "$texts" | grep -q "Bestelling van $(date +%Y-%m-%d) om [0-9:]*: " || fail "the order's date: $texts"
  ! echo "$texts" | grep -q "$T\|/tmp\|\.xml" || fail "the history window shows a path: $texts"
  ui press "Bestelgeschiedenis" "Sluiten"

  xdotool mousemove --window "$(panel)" 12 12 click --repeat 2 --delay 100 1
  ui press "Korvel Scanner" "Registreren"
  box=$(ui box) || fail "no box when no browser opened the Register link"
  echo "$box" | grep -q "Er kon geen webbrowser worden geopend" || fail "box: $box"
  echo "$box" | grep -q "http://127.0.0.1:$PORT/register" || fail "the box does not give the page: $box"
  stop_program

  # no scanner library: the box says whom to ask and where it goes, not the program's own folder
  rm "$T/program/libcsp2.so"
  plug 8003
  start_program
  box=$(ui box) || fail "no box when the scanner library is missing"
  echo "$box" | grep -q "De scanner kan niet worden gelezen" || fail "box: $box"
  echo "$box" | grep -q "Vraag uw webwinkel of de fabrikant van de scanner om de scannerbibliotheek" || fail "box: $box"
  # the folder on a line of its own, where no sentence around it can break it at its hyphen
  echo "$box" | grep -qx "$T/lib/korvel-scanner" || fail "the box does not name the library's folder: $box"
  ! echo "$box" | grep -q "$T/program" || fail "the box offers the program's folder: $box"
}

# A password typed into the file is protected at start, with the window never
# shown. When that cannot be stored the log says why, and no box comes: a box
# answers only the user's own Save. Then a Save pressed while a slow keyring
# still works on the start's protection: the new password is stored after it.
startup_case() {
  # a double click on the icon, once the icon is in the notification area
  icon_docked() { xwininfo -tree -id "$(panel)" 2>/dev/null | grep -q korvel-scanner; }
  show_window() {
    wait_for "the icon never reached the notification area" icon_docked
    xdotool mousemove --window "$(panel)" 12 12 click --repeat 2 --delay 100 1
  }
  # no session bus, so no keyring but the key file; the accessibility bus named directly
  AT_SPI_BUS_ADDRESS=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
    sed -n 's/.*string "\(.*\)"/\1/p')
  [ -n "$AT_SPI_BUS_ADDRESS" ] || fail "no accessibility bus"
  export AT_SPI_BUS_ADDRESS
  for broken in key-folder read-only-preferences; do
    rm -rf "$T/home"
    user_session
    if [ $broken = key-folder ]; then
      mkdir -p "$XDG_DATA_HOME/Korvel scanner/key/in-the-way"
      start_program
      said="stays unprotected until Save is pressed: no desktop keyring answered and the key file could not be written"
    else
      # read-only mounted, so that root, who runs this, is refused as a user is by a folder not theirs
      PATH="$T/path:$PATH" unshare --mount -- sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"' \
        "$XDG_DATA_HOME/Korvel scanner/preferences" umockdev-wrapper "$T/program/korvel-scanner" >"$T/program.out" 2>&1 &
      PROGRAM=$!
      said="Could not write"
    fi
    wait_for "$broken: the log does not say why the password stays unprotected" grep -q "$said" "$T/program.out"
    ! KORVEL_ATSPI_WAIT=5 ui box >/dev/null 2>&1 || fail "$broken: a box although nobody pressed Save"
    kill -0 "$PROGRAM" 2>/dev/null || fail "$broken: the program ended"
    if [ $broken = key-folder ]; then
      show_window
      ui fill "Korvel Scanner" "password text" 0 "new pass"
      ui press "Korvel Scanner" "Save account"
      box=$(ui box) || fail "nothing said after Save"
      echo "$box" | grep -q "Your username was saved, but the new password was not" || fail "box: $box"
    fi
    stop_program
  done

  rm -rf "$T/home" "$T/opened"
  unset AT_SPI_BUS_ADDRESS
  user_session
  PREFS="$XDG_DATA_HOME/Korvel scanner/preferences/preferences"
  export DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS"
  printf keyring-pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  keyring_pid() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID \
      string:org.freedesktop.secrets 2>/dev/null | awk '/uint32/ {print $2}'
  }
  keyring_up() { [ -n "$(keyring_pid)" ]; }
  wait_for "no keyring on the session bus" keyring_up
  keyring=$(keyring_pid)
  DESKTOP="$DESKTOP $keyring"
  kill -STOP "$keyring"
  start_program
  show_window
  ui fill "Korvel Scanner" "password text" 0 "fresh pass"
  ui press "Korvel Scanner" "Save account"
  # the keyring gives up on a call after 25 s: the press has to come before
  wait_for "Save did not wait for the keyring still working on the start's protection" \
    grep -q "Save waits for the keyring" "$T/program.out"
  kill -CONT "$keyring"
  wait_for "the new password was never saved" grep -q "The new password was saved." "$T/program.out"
  stop_program
  ! grep -q "demo123" "$PREFS" || fail "a clear password in the file: $(cat "$PREFS")"
  # the next start posts with what is stored
  printf 'demo:fresh pass\n' >"$T/accounts"
  shop_up --accounts "$T/accounts"
  plug 7001
  start_program
  wait_for "the order with the stored password opened no page" opened_at_least 1
  grep -q 'status 200, user "demo"' "$T/orders.log" || fail "orders: $(cat "$T/orders.log")"
}

# The previous version recorded today's order without an identity; the day's next
# order keeps it under a numbered name. Its row stays selected and "Send again"
# sends exactly it, once, and records its outcome on it.
upgrade_case() {
  user_session
  export DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS"
  HISTORY="$XDG_DATA_HOME/Korvel scanner/history"
  mkdir -p "$HISTORY"
  DAY=$(date +%-d_%-m_%Y)
  printf '<?xml version="1.0" encoding="utf-8"?>\n<Barcodes>\n  <Barcode time="" data="4711"/>\n  <Barcode time="" data="4712"/>\n</Barcodes>\n' \
    >"$HISTORY/$DAY.xml"
  shop_up
  start_program
  open_history
  ui select "Order history" Orders 0
  earlier_shown() { ui rows "Order history" "Barcodes of the selected order" | grep -q "| 4712$"; }
  wait_for "the earlier order's barcodes are not shown" earlier_shown
  plug 5001
  wait_for "the day's next order opened no page" opened_at_least 1
  [ -f "$HISTORY/$DAY-1.xml" ] || fail "the earlier order was not kept: $(ls "$HISTORY")"
  both_listed() { [ "$(echo "$rows" | grep -c .)" = 2 ] && echo "$rows" | grep -q "| 1 | Sent$"; }
  rows_until "the history never listed both orders" both_listed
  wait_for "the selection left the earlier order" earlier_shown
  ui press "Order history" "Send again"
  wait_for "sending the earlier order again opened no page" opened_at_least 2
  ! KORVEL_ATSPI_WAIT=3 ui box >"$T/box" 2>/dev/null || fail "a box came: $(cat "$T/box")"
  two_sent() { [ "$(echo "$rows" | grep -c '| Sent$')" = 2 ]; }
  rows_until "the earlier order's row never turned Sent" two_sent
  [ "$(sent_with '"4711" "4712"$')" = 1 ] && [ "$(sent_with '"5001"$')" = 1 ] &&
    [ "$(grep -c . "$T/orders.log")" = 2 ] || fail "the shop got: $(cat "$T/orders.log")"
  grep -q 'outcome="200"' "$HISTORY/$DAY-1.xml" || fail "the earlier order's file: $(cat "$HISTORY/$DAY-1.xml")"
  grep -q 'data="4711"' "$HISTORY/$DAY-1.xml" || fail "the earlier order's file lost its barcodes"
}

# the text on the desktop's clipboard
clipboard() {
  timeout 5 /usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or "", end="")'
}

# What a customer copies for the shop after an order: the version that runs and
# the order's identity, with the password, the address's user information and
# the barcodes nowhere in it.
support_case() {
  user_session
  export DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS"
  sed -i "s#http://127.0.0.1:$PORT/api#http://shopuser:urlsecret@127.0.0.1:$PORT/api#" "$T/program/config/config.xml"
  version=$(sed -n 's/^KORVEL_VERSION:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
  [ -n "$version" ] || fail "no KORVEL_VERSION in $BUILD/CMakeCache.txt"
  shop_up
  plug ZQ7731 ZQ7732
  start_program
  wait_for "the order opened no page" opened_at_least 1
  order=$(sed -n 's/.* order="\([^"]*\)".*/\1/p' "$XDG_DATA_HOME/Korvel scanner/history/"*.xml | head -n1)
  [ -n "$order" ] || fail "no order identity in the history"

  open_history "Support information..." "Support information"
  ui press "Support information" "Copy"
  i=0
  until copied=$(clipboard) && [ -n "$copied" ]; do
    i=$((i + 1)); [ $i -lt 20 ] || fail "nothing was copied"; sleep 0.5
  done
  echo "$copied" | grep -q "^Korvel Scanner $version (built " || fail "the copy names no version $version: $copied"
  echo "$copied" | grep -q "Last order: $order, .*2 barcode(s), sent" || fail "the copy lacks the order $order: $copied"
  echo "$copied" | grep -q "Korvel scanner $version (built .*) starting" || fail "the copy lacks the log: $copied"
  for secret in demo123 urlsecret shopuser ZQ7731 ZQ7732; do
    ! echo "$copied" | grep -q "$secret" || fail "the copy holds '$secret': $copied"
  done
}

# The sample config.xml as installed names no shop: each step that needs an
# address says which setting is missing, in which file, and to ask the web shop.
firstday_case() {
  user_session
  export DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS"
  cp "$SOURCE/config/config.xml" "$T/program/config/config.xml"
  config="$T/program/config/config.xml"
  start_program
  # before any order, the empty history says when orders appear
  open_history
  texts=$(ui labels "Order history" | tr '\n' ' ')
  echo "$texts" | grep -q "Orders appear here once they have been sent or could not be sent" ||
    fail "the empty history says: $texts"
  ui press "Order history" "Close"

  xdotool mousemove --window "$(panel)" 12 12 click --repeat 2 --delay 100 1
  for link in "Register:Register" "Lost Username or Password:Password"; do
    ui press "Korvel Scanner" "${link%%:*}"
    box=$(ui box) || fail "the link ${link%%:*} with no address gave no box"
    echo "$box" | grep -q "<URL type=\"${link#*:}\"" || fail "the box names no setting: $box"
    echo "$box" | grep -qx "$config" || fail "the box names not the file $config: $box"
    echo "$box" | grep -q "Ask your web shop" || fail "the box says not whom to ask: $box"
    grep -q "The link \"${link%%:*}\" has no address: .*no page was opened" "$T/program.out" ||
      fail "the log does not say the link had no address"
  done

  plug 5001
  box=$(ui box) || fail "an upload with no address gave no box"
  echo "$box" | grep -q "No web shop address is set" || fail "box: $box"
  echo "$box" | grep -q '<URL type="Webservice"' || fail "the box names no setting: $box"
  echo "$box" | grep -qx "$config" || fail "the box names not the file $config: $box"
  wait_for "the log does not say nothing was posted" grep -q "Nothing was posted (1 barcode(s)): no web service address" "$T/program.out"
  ! grep -q "Posted .* (no address)" "$T/program.out" || fail "the log says it posted: $(cat "$T/program.out")"
}

# Two clicks that are one: a double click on "Resend Last Order" posts the
# order once; a click on an order the shop took asks first; Exit from the tray
# while that question is open ends the program, the order not sent again.
clicks_case() {
  user_session
  export DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS"
  plug 8101
  start_program
  box=$(boxes) || fail "no box after the shop could not be reached"
  echo "$box" | grep -q "could not be reached" || fail "box: $box"
  shop_up
  xdotool mousemove --window "$(panel)" 12 12 click --repeat 2 --delay 100 1
  ui wait "Korvel Scanner"
  # a double click through X, as a user's; the last order is not sent, so nothing asks
  xdotool mousemove $(ui centre "Korvel Scanner" "Resend Last Order") click --repeat 2 --delay 80 1
  wait_for "the resend opened no page" opened_at_least 1
  wait_for "the resend's outcome was not recorded" not_sent_is 0
  wait_for "the double click's second click was not taken as part of it" \
    grep -q "Resend Last Order was ignored: the click came with the one before it" "$T/program.out"
  # a click of its own, a second later as a user's next one; the order is sent now, so it asks
  sleep 1
  xdotool mousemove $(ui centre "Korvel Scanner" "Resend Last Order") click 1
  question=$(ui box-text) || fail "resending an order the shop took asked nothing"
  echo "$question" | grep -q "already took this order" || fail "question: $question"
  [ "$(sent_with '"8101"')" = 1 ] || fail "the double click posted $(sent_with '"8101"') orders: $(cat "$T/orders.log")"
  [ "$(grep -c 'Resending the last order' "$T/program.out")" = 1 ] || fail "resent more than once"

  exit_from_tray "while the question was open"
  grep -q "was not sent again" "$T/program.out" || fail "the question was not answered \"Do not send\""
  [ "$(sent_with '"8101"')" = 1 ] || fail "Exit sent the order: $(cat "$T/orders.log")"
}

# A shop that answers 200 with a body of 1000000 bytes, one every half second.
trickle_case() {
  user_session
  export DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS"
  /usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(8)
print("listening", flush=True)
while True:
    c, _ = s.accept()
    data = b""
    while b"\r\n\r\n" not in data:
        data += c.recv(65536)
    head, _, body = data.partition(b"\r\n\r\n")
    length = [int(l.split(b":")[1]) for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")][0]
    while len(body) < length:
        body += c.recv(65536)
    with open(sys.argv[2], "a") as log:
        log.write("order %s\n" % body.decode("latin-1"))
    c.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000000\r\n\r\n")
    try:
        for i in range(1000000):
            c.send(b"<")
            time.sleep(0.5)
    except OSError:
        pass
    c.close()
' "$PORT" "$T/orders.log" >"$T/shop.out" 2>&1 &
  SHOP=$!
  wait_for "the trickling shop did not start" grep -q "listening" "$T/shop.out"
  plug 8201
  start_program
  wait_for "the trickling shop never got the order" grep -q "^order" "$T/orders.log"
  # meanwhile the program says where the order goes and answers the user
  notice=$(ui labels "Sending the order") || fail "nothing said that the order was being sent"
  echo "$notice" | grep -q "Sending your order to 127.0.0.1" || fail "the notice said: $notice"
  [ "$(ui role "Sending the order")" = dialog ] || fail "the notice is announced as a $(ui role "Sending the order")"
  if [ "${1:-}" = exit ]; then
    # Exit from the tray ends the upload and the program at once
    exit_from_tray "while it was sending"
    grep -q "was given up: the program ends" "$T/program.out" || fail "the upload was not given up"
    grep -q "gave up (status" "$T/program.out" && fail "Exit waited for the upload's bound"
    [ "$(sent_with 8201)" = 1 ] || fail "the shop did not get the order once: $(cat "$T/orders.log")"
    start_program
    wait_for "the given-up order is not counted as not sent" not_sent_is 1
    stop_program
    return
  fi
  open_history
  rows_until "the order being sent is not listed" true
  [ "$(ui sensitive "Order history" "Send again")" = no ] || fail "Send again took clicks while the order was sent"
  # the upload ends at its bound; then the result comes
  result() { KORVEL_ATSPI_WAIT=5 ui box-text 2>/dev/null | grep -q "could not be reached"; }
  i=0
  until result; do i=$((i + 1)); [ $i -lt 25 ] || fail "the upload never ended: $(ui box-text)"; sleep 3; done
  box=$(ui box)
  grep -q "gave up (status 200 so far): Operation timed out after 60" "$T/program.out" ||
    fail "the upload did not end at its bound"
  [ "$(sent_with 8201)" = 1 ] || fail "the shop did not get the order once: $(cat "$T/orders.log")"
  wait_for "the order is not counted as not sent" not_sent_is 1
  stop_program
}

SESSION_BUS=$DBUS_SESSION_BUS_ADDRESS
case $CASE in
  support) support_case ;;
  firstday) firstday_case ;;
  clicks) clicks_case ;;
  trickle) trickle_case ;;
  trickle_exit) trickle_case exit ;;
  account) account_case ;;
  language) language_case ;;
  startup) startup_case ;;
  resend) resend_case ;;
  upgrade) upgrade_case ;;
  outcomes)
    outcome_case 200 normal "Sent" "" - 0
    outcome_case 206 206 "Sent, partly processed" "Part of your order" no 0
    outcome_case 401 wrong-password "Refused: wrong username or password" "username or password is wrong" yes 1
    outcome_case 401-no-account no-account "Refused: wrong username or password" "No web shop username and password are saved yet" yes 1
    outcome_case 500 500 "Shop error" "internal error" yes 1
    outcome_case not-reached down "Not reached" "could not be reached" yes 1
    outcome_case history-unwritable unwritable "" "still on the scanner" no 0
    ;;
  *) fail "unknown case $CASE" ;;
esac
echo "1 passed, 0 failed"
