# Sourced (bash) by scripts/fresh-machine and tests/install/debian_package_test.sh:
# throwaway Debian bookworm roots, so that nothing runs against this machine's
# own packages.
#
# The base is a minimal root (debootstrap --variant=minbase from this machine's
# apt mirror), kept in $KORVEL_FRESH_MACHINE_CACHE (default
# /var/cache/korvel-fresh-machine, outside any checkout) and made again when it
# is missing, older than a week, or asked for. A layer is a copy of the base with
# more packages, made again with the base or when its package list changes.
# Each run gets an overlay over one of them (or, where overlayfs cannot be
# mounted, a copy), mounted inside a mount, PID and network namespace of its
# own: its mounts and processes end with the run, whatever way it ends.
# Needs root, debootstrap and util-linux's unshare; slirp4netns for a root that
# reaches the network.

KORVEL_FRESH_MACHINE_CACHE=${KORVEL_FRESH_MACHINE_CACHE:-/var/cache/korvel-fresh-machine}
ROOT_SUITE=bookworm
ROOT_MAX_AGE_DAYS=7
ROOT_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

root_log() { printf '[%s %s] %s\n' "${ROOT_LOG_NAME:-debian-root}" "$(date +%H:%M:%S)" "$*" >&2; }
root_die() { root_log "error: $*"; exit 1; }

# The first Debian mirror of this machine's apt sources, and its security mirror.
root_mirror() {
  local m
  m=$(awk '/^URIs:/ && !/security/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$m" ] || m=$(awk '$1 == "deb" && $0 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$m" ] || root_die "no Debian mirror in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"
  echo "$m"
}
root_security_mirror() {
  local m
  m=$(awk '/^URIs:/ && /security/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$m" ] || m=$(awk '$1 == "deb" && /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  echo "$m"
}

# root_lock base|layer s|x: holds the base's (or the layers') lock while this
# shell lives: shared (only read) once root_base or root_layer returns;
# exclusive while one is made, so nothing is replaced under a run that uses it.
root_lock() {
  local fd
  mkdir -p "$KORVEL_FRESH_MACHINE_CACHE"
  if [ "$1" = base ]; then
    [ -n "${ROOT_BASE_LOCK:-}" ] || exec {ROOT_BASE_LOCK}>"$KORVEL_FRESH_MACHINE_CACHE/base.lock"
    fd=$ROOT_BASE_LOCK
  else
    [ -n "${ROOT_LAYER_LOCK:-}" ] || exec {ROOT_LAYER_LOCK}>"$KORVEL_FRESH_MACHINE_CACHE/layers.lock"
    fd=$ROOT_LAYER_LOCK
  fi
  # shared to exclusive: let go first, or two that both want to make it wait for each other
  [ "$2" != x ] || flock -u "$fd"
  flock "-$2" "$fd"
}

root_base_fresh() {
  local done=$KORVEL_FRESH_MACHINE_CACHE/base.done
  [ -f "$done" ] && [ -z "$(find "$done" -mmin +$((ROOT_MAX_AGE_DAYS * 24 * 60)))" ]
}

# root_base [rebuild]: makes the base when it is missing, older than a week or
# "rebuild" is given; sets ROOT_BASE to its path. Not in a subshell: the lock
# lives with this shell.
root_base() {
  local cache=$KORVEL_FRESH_MACHINE_CACHE base start sec
  base=$cache/base
  ROOT_BASE=$base
  root_lock base s
  if [ "${1:-}" != rebuild ] && root_base_fresh; then return; fi
  root_lock base x
  if [ "${1:-}" = rebuild ] || ! root_base_fresh; then
    command -v debootstrap >/dev/null || root_die "debootstrap is missing: apt-get install debootstrap"
    start=$(date +%s)
    root_log "base: debootstrap $ROOT_SUITE (minbase) from $(root_mirror) into $base (log: $cache/debootstrap.log)"
    rm -rf "$cache/base.new" "$cache/base.done"
    debootstrap --arch=amd64 --variant=minbase "$ROOT_SUITE" "$cache/base.new" "$(root_mirror)" \
      >"$cache/debootstrap.log" 2>&1 || root_die "debootstrap failed, see $cache/debootstrap.log"
    {
      echo "deb $(root_mirror) $ROOT_SUITE main"
      echo "deb $(root_mirror) $ROOT_SUITE-updates main"
      sec=$(root_security_mirror)
      [ -z "$sec" ] || echo "deb $sec $ROOT_SUITE-security main"
    } >"$cache/base.new/etc/apt/sources.list"
    # a root has no init: packages' services are not started in it
    printf '#!/bin/sh\nexit 101\n' >"$cache/base.new/usr/sbin/policy-rc.d"
    chmod 755 "$cache/base.new/usr/sbin/policy-rc.d"
    rm -rf "$base" "$cache"/layers
    mv "$cache/base.new" "$base"
    date -u +%Y-%m-%dT%H:%M:%SZ >"$cache/base.done"
    root_log "base: made in $(($(date +%s) - start)) s"
  fi
  root_lock base s
}

# root_layer NAME PACKAGE...: a copy of the base with these packages installed
# (no recommends), made again with the base or when the list changes; sets
# ROOT_LAYER to its path.
root_layer() {
  local name=$1 cache=$KORVEL_FRESH_MACHINE_CACHE base layer want start
  shift
  root_base
  base=$ROOT_BASE
  layer=$cache/layers/$name
  ROOT_LAYER=$layer
  want="$(cat "$cache/base.done") $*"
  root_lock layer s
  if [ "$(cat "$layer.done" 2>/dev/null)" = "$want" ]; then return; fi
  root_lock layer x
  if [ "$(cat "$layer.done" 2>/dev/null)" != "$want" ]; then
    start=$(date +%s)
    root_log "layer $name: $* (log: $layer.log)"
    rm -rf "$layer" "$layer.new" "$layer.done"
    mkdir -p "$cache/layers"
    cp -a "$base" "$layer.new"
    root_run "$layer.new" direct host "" \
      "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $* && apt-get clean" \
      >"$layer.log" 2>&1 || root_die "installing the packages of layer $name failed, see $layer.log"
    mv "$layer.new" "$layer"
    echo "$want" >"$layer.done"
    root_log "layer $name: made in $(($(date +%s) - start)) s"
  fi
  root_lock layer s
}

# root_run LOWER MODE NET WORK COMMAND: runs COMMAND (sh -c, as root, a login's
# plain environment) chrooted in
#   MODE overlay: an overlay over LOWER, its changes in WORK/upper (a copy of
#                 LOWER in WORK/copy where overlayfs cannot be mounted)
#   MODE direct:  LOWER itself (to make a layer)
# with /proc, /sys, /dev, /dev/pts, /dev/shm and /run of its own.
#   NET slirp: its own network stack reaching the outside through slirp4netns
#   NET none:  its own loopback only
#   NET host:  this machine's network (to install packages; nothing that listens)
# ROOT_WORK_TMPFS=1 puts WORK on a tmpfs of the run's own. Before COMMAND, ROOT_SETUP (a host shell snippet, $R naming the root) runs
# inside the namespaces, to copy files in or bind folders. The root's processes
# and mounts end with COMMAND.
root_run() {
  local lower=$1 mode=$2 net=$3 work=$4 cmd=$5 ready pid slirp="" status
  ready=$(mktemp -u /tmp/korvel-root-ready-XXXXXX)
  [ "$net" != slirp ] || command -v slirp4netns >/dev/null || root_die "slirp4netns is missing: apt-get install slirp4netns"
  local netns=--net
  [ "$net" != host ] || netns=""
  unshare --mount --propagation private --pid $netns --fork --kill-child \
    env KR_LOWER="$lower" KR_MODE="$mode" KR_NET="$net" KR_WORK="$work" KR_CMD="$cmd" KR_READY="$ready" \
        KR_SETUP="${ROOT_SETUP:-}" KR_TMPFS="${ROOT_WORK_TMPFS:-}" KR_PATH="$ROOT_PATH" bash -c '
    set -e
    if [ "$KR_MODE" = direct ]; then
      R=$KR_LOWER
    else
      mkdir -p "$KR_WORK"
      [ -z "$KR_TMPFS" ] || mount -t tmpfs -o mode=0755 tmpfs "$KR_WORK"
      mkdir -p "$KR_WORK/upper" "$KR_WORK/work" "$KR_WORK/root"
      R=$KR_WORK/root
      if ! mount -t overlay overlay -o "lowerdir=$KR_LOWER,upperdir=$KR_WORK/upper,workdir=$KR_WORK/work" "$R" 2>"$KR_WORK/overlay.err"; then
        echo "overlayfs cannot be mounted here ($(cat "$KR_WORK/overlay.err")): copying $KR_LOWER" >&2
        cp -a "$KR_LOWER/." "$R/"
      fi
    fi
    mount -t proc proc "$R/proc"
    mount -t sysfs sysfs "$R/sys"
    mount --bind /dev "$R/dev"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$R/dev/pts"
    mount --bind "$R/dev/pts/ptmx" "$R/dev/ptmx"
    mount -t tmpfs -o mode=1777 tmpfs "$R/dev/shm"
    mount -t tmpfs -o mode=0755 tmpfs "$R/run"
    mkdir -p "$R/run/lock"
    if [ "$KR_NET" = host ]; then
      cp /etc/resolv.conf "$R/etc/resolv.conf"
    elif [ "$KR_NET" = slirp ]; then
      ip link set lo up
      : >"$KR_READY"
      i=0
      until ip link show tap0 >/dev/null 2>&1; do
        i=$((i + 1)); [ $i -lt 300 ] || { echo "no network (slirp4netns) after 30 s" >&2; exit 1; }; sleep 0.1
      done
      echo "nameserver 10.0.2.3" >"$R/etc/resolv.conf"
    else
      ip link set lo up
      : >"$R/etc/resolv.conf"
    fi
    [ -z "$KR_SETUP" ] || eval "$KR_SETUP"
    exec chroot "$R" env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/sh PATH="$KR_PATH" sh -c "cd /root && $KR_CMD"
  ' &
  pid=$!
  ROOT_RUN_PID=$pid  # for a caller's trap: ending it ends the root's processes and mounts
  if [ "$net" = slirp ]; then
    while [ ! -e "$ready" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    if [ -e "$ready" ]; then
      # pid: the unshare process itself, already in the new network namespace
      slirp4netns --configure --mtu=65520 --disable-host-loopback "$pid" tap0 >/dev/null 2>&1 &
      slirp=$!
      ROOT_SLIRP_PID=$slirp
    fi
  fi
  status=0
  wait "$pid" || status=$?
  [ -z "$slirp" ] || { kill "$slirp" 2>/dev/null; wait "$slirp" 2>/dev/null || true; }
  rm -f "$ready"
  return $status
}
