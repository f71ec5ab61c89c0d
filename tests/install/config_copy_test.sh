#!/bin/sh
# The build's copy of the sample configuration beside the program: made when missing
# or when its source changed, and never over an edit of a copy whose source did not change.
# Drives the real config/CMakeLists.txt in a scratch project with a copy of config/.
set -eu
SOURCE=$1
T=$(mktemp -d /tmp/korvel-config-copy-XXXXXX)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$T/src"
cp -r "$SOURCE/config" "$T/src/config"
cat >"$T/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(config_copy NONE)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_subdirectory(config)
CMAKE
cmake -S "$T/src" -B "$T/build" -G Ninja >/dev/null
build() { cmake --build "$T/build" >/dev/null; }
COPY="$T/build/bin/config/config.xml"

build
cmp -s "$T/src/config/config.xml" "$COPY" || fail "first build: config.xml not copied"
[ -f "$T/build/bin/config/information/en.htm" ] || fail "first build: information/en.htm not copied"
[ ! -e "$T/build/bin/config/CMakeLists.txt" ] || fail "the build file was copied too"

# A deployer's edit beside the program, then rebuilds without a source change.
sleep 1
echo '<!-- edited by hand -->' >>"$COPY"
build
build
grep -q 'edited by hand' "$COPY" || fail "a rebuild overwrote the edited config.xml"

# The source changes: the copy follows it.
sleep 1
echo '<!-- new sample -->' >>"$T/src/config/config.xml"
build
cmp -s "$T/src/config/config.xml" "$COPY" || fail "a changed source was not copied"

# A removed copy, and a file new in the source, come back with the next build.
rm "$COPY" "$T/build/bin/config/information/fr.htm"
echo '<p>de</p>' >"$T/src/config/information/de.htm"
build
[ -f "$COPY" ] || fail "a removed config.xml was not restored"
[ -f "$T/build/bin/config/information/fr.htm" ] || fail "a removed information page was not restored"
[ -f "$T/build/bin/config/information/de.htm" ] || fail "a new source file was not copied"
echo "1 passed, 0 failed"
