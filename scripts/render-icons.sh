#!/usr/bin/env bash
# Renders the icon's PNG sizes from its SVG into app/icons/hicolor/, where the
# package and the program's resources take them. Run after changing the SVG
# (needs librsvg2-bin); the renders are kept in the repository, so building
# needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
icons=app/icons/hicolor
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$icons/scalable/apps/tallyport.svg" \
    -o "$icons/${size}x${size}/apps/tallyport.png"
done
