#!/bin/sh
# sh unlocked_keyring.sh PASSWORD command...
# Inside a session bus: starts the login keyring unlocked with PASSWORD, waits
# until the bus serves it, then runs the command.
#
# gnome-keyring-daemon --unlock returns before its daemon owns the bus name. A
# call in that gap makes the bus start a second daemon of its own, whose
# keyring is locked or not there yet; storing into it asks the desktop's
# prompter, and nobody answers. So nothing calls the keyring until the name is
# owned and the default collection is unlocked: only the bus itself is asked,
# which starts nothing.
set -eu
password=$1
shift
# a runtime folder of its own: a daemon of another session never takes the unlock
runtime=$(mktemp -d /tmp/korvel-keyring-run-XXXXXX)
printf %s "$password" | XDG_RUNTIME_DIR=$runtime gnome-keyring-daemon --unlock --components=secrets >/dev/null

bus() { dbus-send --session --print-reply=literal "$@" 2>&1; }
owned="" alias="" locked=""
i=0
while [ $i -lt 300 ]; do
  owned=$(bus --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets)
  case $owned in
    *true*)
      alias=$(bus --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.ReadAlias string:default)
      alias=$(echo $alias)
      case $alias in
        /org/freedesktop/secrets/collection/*)
          locked=$(bus --dest=org.freedesktop.secrets "$alias" org.freedesktop.DBus.Properties.Get \
            string:org.freedesktop.Secret.Collection string:Locked)
          case $locked in *false*) status=0; "$@" || status=$?; rm -rf "$runtime"; exit $status ;; esac ;;
      esac ;;
  esac
  i=$((i + 1))
  sleep 0.1
done
rm -rf "$runtime"
echo "the unlocked keyring never came up within 30 s: bus name owned: $owned; default alias: $alias;" \
  "locked: $locked" >&2
exit 1
