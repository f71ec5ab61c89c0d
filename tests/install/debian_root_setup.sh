#!/bin/bash
# Set-up of the package tests: builds the two Debian packages from the build
# folder, and a newer version of them to upgrade to, into BUILD/debian-packages,
# and makes (or finds in the cache, see scripts/debian-root.sh) a throwaway
# root's layer holding what they depend on and what the tests use, so that the
# tests install them with apt there and never with this machine's dpkg.
# The first time (or once a week) this makes a bookworm root with debootstrap.
set -euo pipefail
BUILD=$1
SOURCE=$2
ROOT_LOG_NAME=package-root
. "$SOURCE/scripts/debian-root.sh"
[ "$(id -u)" = 0 ] || root_die "needs root: debootstrap, mounts and chroot"

OUT=$BUILD/debian-packages
rm -rf "$OUT"
mkdir -p "$OUT"
(cd "$BUILD" && cpack -G DEB -B "$OUT/current" >"$OUT/cpack.out" 2>&1) || { cat "$OUT/cpack.out" >&2; root_die "cpack"; }
VERSION=$(cd "$BUILD" && sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' CPackConfig.cmake)
NEWER=$(echo "$VERSION" | awk -F. -v OFS=. '{$NF = $NF + 1; print}')
(cd "$BUILD" && cpack -G DEB -B "$OUT/newer" -D CPACK_PACKAGE_VERSION="$NEWER" >"$OUT/cpack.out" 2>&1) ||
  { cat "$OUT/cpack.out" >&2; root_die "cpack of $NEWER"; }
printf 'VERSION=%s\nNEWER=%s\n' "$VERSION" "$NEWER" >"$OUT/versions"

# What the packages depend on and recommend (first of each alternative, ours left
# out), so that apt installs them in the root without the network; what the tests run there.
deps=$(for deb in "$OUT"/current/*.deb "$OUT"/newer/*.deb; do dpkg-deb -f "$deb" Depends; dpkg-deb -f "$deb" Recommends; done |
  tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep -v '^korvel-scanner' | grep -v '^$' | sort -u | tr '\n' ' ')
TOOLS="xvfb xauth xkb-data xdotool x11-utils umockdev appstream man-db"
echo "$deps$TOOLS" >"$OUT/root-packages"
root_layer package-test $deps$TOOLS
echo "packages in $OUT; root: $ROOT_LAYER"
