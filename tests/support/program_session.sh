# Sourced by the shell tests that run the real program against the demo shop,
# once T (a scratch folder) and fail() exist.

# start_shop SHOP_PROGRAM [OPTION...]: the demo shop on a free loopback port,
# logging its orders to $T/orders.log; sets SHOP (its pid) and URL.
start_shop() {
  shop_program=$1; shift
  # emptied here: the background start opens the file later, and a second shop
  # must not be taken for the first one's words
  : >"$T/shop.out"
  "$shop_program" --port 0 --orders-log "$T/orders.log" --quiet "$@" >"$T/shop.out" 2>&1 &
  SHOP=$!
  i=0
  until grep -q "listening on" "$T/shop.out"; do
    i=$((i + 1)); [ $i -lt 100 ] || fail "the shop did not start"; sleep 0.1
  done
  URL=$(grep -o 'http://127.0.0.1:[0-9]*' "$T/shop.out" | head -n 1)
}

# user_session: a user of the test's own (home, data folder, simulated scanners,
# udev testbed, no session bus) with the login demo/demo123 saved, and an
# xdg-open in $T/path that records each page in $T/opened.
user_session() {
  export HOME="$T/home" XDG_DATA_HOME="$T/home/data" KORVEL_SCANNER_SIM_DIR="$T/sim" UMOCKDEV_DIR="$T/udev"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
  mkdir -p "$HOME" "$XDG_DATA_HOME/Korvel scanner/preferences" "$T/path" "$UMOCKDEV_DIR"
  printf '<Preferences><Username>demo</Username><Password>demo123</Password></Preferences>\n' \
    >"$XDG_DATA_HOME/Korvel scanner/preferences/preferences"
  printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$T" >"$T/path/xdg-open"
  chmod +x "$T/path/xdg-open"
}

# wait_for_page: up to 30 s for the program (output in $T/program.out) to open a page.
wait_for_page() {
  i=0
  until [ -s "$T/opened" ]; do
    i=$((i + 1))
    [ $i -lt 300 ] || { cat "$T/program.out" >&2; fail "the installed program opened no page"; }
    sleep 0.1
  done
}

# shop_config FILE: a config.xml naming the shop at $URL (the demo's own, with its address).
shop_config() {
  mkdir -p "$(dirname "$1")"
  sed "s#http://127.0.0.1:8765#$URL#g" "$(dirname "$0")/../../tools/demo-shop/demo-config.xml" >"$1"
}

# stage_program BUILD: the program and the simulated scanner library in $T/bin,
# its config/ naming this shop ($URL), and an xdg-open in $T/path that records
# each page in $T/opened.
stage_program() {
  mkdir -p "$T/bin" "$T/path"
  cp "$1/bin/korvel-scanner" "$1/bin/libcsp2.so" "$T/bin/"
  cp -r "$1/bin/config" "$T/bin/config"
  shop_config "$T/bin/config/config.xml"
  printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$T" >"$T/path/xdg-open"
  chmod +x "$T/path/xdg-open"
}
