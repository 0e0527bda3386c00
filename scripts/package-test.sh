#!/usr/bin/env bash
# Builds the Debian package and checks it as Debian would: lintian finds no
# error or warning, every program in /usr/bin has a man page that renders
# cleanly, appstreamcli passes the metainfo and the tree it points into, the
# icons have the sizes their folders name. Then installs it with apt-get,
# starts the installed tallyport against a tiny demo installation on the
# offscreen platform until its login dialog is on screen, and removes the
# package again.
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
cmake --build "$dir" -j "$(nproc)" --target package_contents make-demo-suite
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

fail() { echo "package test: $*" >&2; exit 1; }

# lintian's verdict, in full; info tags are shown and let pass.
lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
  || { grep -v '^running with root' "$work/lintian.log" >&2; fail "lintian found errors or warnings"; }
grep -v '^running with root' "$work/lintian.log" || true

root="$work/root"
dpkg-deb -x "$deb" "$root"
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  page="$root/usr/share/man/man1/$name.1.gz"
  [ -f "$page" ] || fail "no man page for /usr/bin/$name"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the man page of $name renders with warnings: $warnings"
done
metainfo=$(echo "$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $(basename "$metainfo")"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the package's tree"
for png in "$root"/usr/share/icons/hicolor/*/apps/*.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  actual=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png")
  [ "$size" = "$actual" ] || fail "${png#"$root"} is $actual"
done

DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
for f in /usr/bin/tallyport /usr/share/man/man1/tallyport.1.gz \
         /usr/bin/tallyport-export /usr/share/man/man1/tallyport-export.1.gz \
         /usr/share/applications/org.tallyport.Tallyport.desktop \
         /usr/share/metainfo/org.tallyport.Tallyport.metainfo.xml \
         /usr/share/tallyport/screenshots/main-window.png \
         /usr/share/icons/hicolor/{48x48,64x64,128x128}/apps/tallyport.png \
         /usr/share/icons/hicolor/scalable/apps/tallyport.svg \
         /usr/share/doc/tallyport/{README.md,copyright,changelog.gz,scheduled-export.md}; do
  [ -e "$f" ] || fail "$f is not installed"
done

"$dir/bin/make-demo-suite" "$work/suite" --size tiny >/dev/null
# The installed command line exports without a display, as a scheduled run would.
printf 'office\n' | env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  XDG_CONFIG_DIRS="$work/suite/etc/xdg" XDG_CONFIG_HOME="$work/suite/home/.config" \
  APPDATA="$work/suite/home/AppData/Roaming" HOME="$work" \
  tallyport-export --user office --output "$work/gifts.csv" --from 2000-01-01 --to 2100-12-31 --quiet \
  || fail "the installed tallyport-export did not export"
[ -s "$work/gifts.csv" ] || fail "the installed tallyport-export wrote no rows"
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
