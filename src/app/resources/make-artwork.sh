#!/usr/bin/env bash
# Draws the program's own artwork (window icon and header picture): two office buildings and
# an arrow from the left one to the right one. Drawn at 256 × 256 and scaled down.
# Run from this folder after a change; the PNG files are committed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
draw() {
  convert -size 256x256 xc:none \
    -fill '#6b6b6b' -draw 'rectangle 0,232 255,247' \
    -fill '#8fa9c8' -stroke '#34506f' -strokewidth 8 -draw 'rectangle 12,88 92,232' \
    -stroke none -fill white \
    -draw 'rectangle 28,108 48,128' -draw 'rectangle 56,108 76,128' \
    -draw 'rectangle 28,140 48,160' -draw 'rectangle 56,140 76,160' \
    -draw 'rectangle 28,172 48,192' -draw 'rectangle 56,172 76,192' \
    -fill '#34506f' -draw 'rectangle 40,204 64,232' \
    -fill '#e3b04b' -stroke '#8a5a00' -strokewidth 8 -draw 'rectangle 164,48 244,232' \
    -stroke none -fill white \
    -draw 'rectangle 180,68 200,88' -draw 'rectangle 208,68 228,88' \
    -draw 'rectangle 180,100 200,120' -draw 'rectangle 208,100 228,120' \
    -draw 'rectangle 180,132 200,152' -draw 'rectangle 208,132 228,152' \
    -draw 'rectangle 180,164 200,184' -draw 'rectangle 208,164 228,184' \
    -fill '#8a5a00' -draw 'rectangle 192,204 216,232' \
    -fill none -stroke '#c0392b' -strokewidth 16 -draw 'bezier 48,72 100,-4 150,20 176,34' \
    -stroke none -fill '#c0392b' -draw 'polygon 198,48 150,52 178,6' \
    "$1"
}
draw /tmp/vk-artwork-256.png
convert /tmp/vk-artwork-256.png -resize 64x64 -depth 8 VemoKanzleiumstellung.png
convert /tmp/vk-artwork-256.png -resize 80x80 -depth 8 headline.png
rm -f /tmp/vk-artwork-256.png
