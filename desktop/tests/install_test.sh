#!/usr/bin/env bash
# The install tree: installs the build into a temporary prefix whose name holds a blank, checks the
# desktop entry (desktop-file-validate when present), the icon and the program it names, the file
# type, the help file and that only run-time libraries are installed; then starts the installed
# program offscreen with no handheld (its port does not exist) and ends it with a stop signal.
#   install_test.sh BUILD_DIR [CMAKE]
set -euo pipefail
build=$1
cmake=${2:-cmake}
root=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix="$root/pre fix"
"$cmake" --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$root/install.log")"

entry="$prefix/share/applications/lumivar.desktop"
[ -f "$entry" ] || fail "no desktop entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate"
fi
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$icon" ] || fail "the desktop entry names no icon"
for size in 16 32 48 256; do
  [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no $size-pixel icon $icon"
done
grep -qxF "Exec=\"$prefix/bin/lumivar\" %f" "$entry" ||
  fail "Exec= does not name the installed program: $(grep Exec= "$entry")"
[ -f "$prefix/share/mime/packages/lumivar-ldf.xml" ] || fail "no file type"
if command -v update-mime-database >/dev/null; then
  grep -q 'x-lumivar-drawing:\*\.ldf' "$prefix/share/mime/globs2" || fail "the MIME database does not know .ldf"
fi
[ -f "$prefix/share/lumivar/scrivane.html" ] || fail "no help file"
development=$(find "$prefix" -name 'lib*.so' -print)
[ -z "$development" ] || fail "development links without headers: $development"

# The first start without a handheld: the communications warning waits for an answer.
mkdir -p "$root/config/Tellgard"
printf '[Settings]\nSlipPort=%s\nBinaryPrefs=64\n' "$root/no-such-port" >"$root/config/Tellgard/lumivar.ini"
# LeakSanitizer, in a sanitizer build: fontconfig keeps its caches until the process ends.
printf 'leak:libfontconfig.so\n' >"$root/lsan.supp"
env -u PILOTPORT XDG_CONFIG_HOME="$root/config" QT_QPA_PLATFORM=offscreen \
  LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/lsan.supp" \
  "$prefix/bin/lumivar" 2>"$root/stderr" &
pid=$!
for _ in $(seq 300); do
  grep -q "cannot open $root/no-such-port" "$root/stderr" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "lumivar: cannot open $root/no-such-port: No such file or directory" "$root/stderr" ||
  fail "the installed program did not start: $(cat "$root/stderr")"
kill -TERM "$pid"
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end on SIGTERM"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$root/stderr")"
grep -q '^SlipDebug=' "$root/config/Tellgard/lumivar.ini" || fail "the settings were not written back at the end"
echo "install tree and installed program are fine"
