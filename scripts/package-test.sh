#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get, starts the installed
# tallyport against a tiny demo installation on the offscreen platform until
# its login dialog is on screen, and removes the package again.
#   scripts/package-test.sh [BUILD_DIR]   (default build/; run as root or through sudo)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"

if dpkg-query -W -f='${Status}' tallyport 2>/dev/null | grep -q "install ok installed"; then
  echo "package test skipped: a tallyport package is already installed here and would be replaced" >&2
  exit 0
fi

[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja
cmake --build "$dir" -j "$(nproc)" --target tallyport make-demo-suite
rm -f "$dir"/tallyport_*.deb
(cd "$dir" && cpack -G DEB >/dev/null 2>&1) || { echo "package test: cpack failed" >&2; exit 1; }
deb=$(realpath "$dir"/tallyport_*.deb)

work=$(mktemp -d)
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq tallyport >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
for f in /usr/bin/tallyport /usr/share/applications/tallyport.desktop \
         /usr/share/icons/hicolor/64x64/apps/tallyport.png \
         /usr/share/doc/tallyport/README.md /usr/share/doc/tallyport/copyright; do
  [ -e "$f" ] || { echo "package test: $f is not installed" >&2; exit 1; }
done

"$dir/bin/make-demo-suite" "$work/suite" --size tiny >/dev/null
# The login dialog is up once it has been painted onto the screen under its caption.
XDG_CONFIG_DIRS="$work/suite/etc/xdg" XDG_CONFIG_HOME="$work/suite/home/.config" \
APPDATA="$work/suite/home/AppData/Roaming" XDG_RUNTIME_DIR="$work" HOME="$work" \
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.accessibility.cache=true;qt.widgets.painting=true" \
  tallyport >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  if grep -q 'name="Login to Tallyport" role=Dialog' "$work/log" && grep -q 'Flushing .* of TfrmLogin' "$work/log"; then
    echo "package test: $(basename "$deb") installed, the login dialog came up, package removed"
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
echo "package test: the login dialog did not come up; the program said:" >&2
grep -v '^qt\.' "$work/log" | tail -20 >&2
exit 1
