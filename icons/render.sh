#!/usr/bin/env bash
# Regenerates every committed icon file from the SVG drawings in this folder.
# Needs rsvg-convert (librsvg2-bin), icotool (icoutils) and png2icns (icnsutils).
set -euo pipefail
cd "$(dirname "$0")"

app=app-icon.svg
small=app-icon-16.svg # pixel-aligned redraw; the smooth drawing blurs at 16 px
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { # svg size output
    rsvg-convert --width "$2" --height "$2" --keep-aspect-ratio "$1" --output "$3"
}

render "$small" 16 16x16.png
for size in 24 32 48 64 128 256; do
    render "$app" "$size" "${size}x${size}.png"
done
cp 256x256.png 128x128@2x.png
render favicon.svg 32 favicon-32x32.png

# Windows icon: every image stored as PNG (--raw), in the order the executable's icon group
# lists them.
icotool --create --output=icon.ico \
    --raw=32x32.png --raw=16x16.png --raw=24x24.png \
    --raw=48x48.png --raw=64x64.png --raw=256x256.png
cp icon.ico ../resources/windows/clipsqueeze.ico

render "$app" 512 "$tmp/512x512.png"
png2icns icon.icns 16x16.png 32x32.png 48x48.png 128x128.png 256x256.png "$tmp/512x512.png" >/dev/null
