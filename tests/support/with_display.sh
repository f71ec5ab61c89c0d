#!/bin/sh
# with_display.sh COMMAND...: runs a test that needs an X display on the suite's
# display when there is one (DISPLAY set, as scripts/run-tests does), else on an
# Xvfb of its own, so that `ctest -R <name>` passes alone too. -displayfd: the
# server picks a free display itself, so tests started at once never race for one.
[ -z "${DISPLAY:-}" ] || exec "$@"
dir=$(mktemp -d /tmp/korvel-display-XXXXXX)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM INT
i=0
until [ -s "$dir/display" ]; do
  kill -0 $xvfb 2>/dev/null || { cat "$dir/xvfb.log" >&2; echo "with_display.sh: Xvfb did not start" >&2; exit 1; }
  i=$((i + 1))
  [ $i -lt 300 ] || { echo "with_display.sh: Xvfb gave no display within 30 s" >&2; exit 1; }
  sleep 0.1
done
DISPLAY=:$(cat "$dir/display")
export DISPLAY
"$@"
