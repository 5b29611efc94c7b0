#!/usr/bin/env bash
# Draws the application icon (a tracking reticle over evenly spaced frame
# ticks) at 256 pixels and scales it down to the sizes the window and the
# desktop use. orvandel.svg is the same drawing for scalable icon themes.
# Needs ImageMagick. Run it again after changing the drawing; the PNG files are
# committed.
set -euo pipefail
cd "$(dirname "$0")"

convert -size 256x256 xc:none \
    -fill '#1d4e89' -stroke '#12355f' -strokewidth 6 -draw 'roundrectangle 10,10 246,246 44,44' \
    -fill none -stroke '#ffffff' -strokewidth 16 -draw 'circle 128,112 128,48' \
    -stroke '#ffffff' -strokewidth 14 \
    -draw 'line 128,28 128,60' -draw 'line 128,164 128,196' \
    -draw 'line 44,112 76,112' -draw 'line 180,112 212,112' \
    -fill '#f5a623' -stroke none -draw 'circle 128,112 128,88' \
    -fill '#f5a623' -stroke none \
    -draw 'rectangle 40,206 64,226' -draw 'rectangle 86,206 110,226' \
    -draw 'rectangle 132,206 156,226' -draw 'rectangle 178,206 202,226' \
    orvandel-256.png

for size in 128 48 32 16; do
    convert orvandel-256.png -filter Lanczos -resize ${size}x${size} -strip "orvandel-${size}.png"
done
# Reproducible files: no time stamps in the PNG chunks.
for file in orvandel-*.png; do
    convert "$file" -strip -define png:exclude-chunks=date,time "$file"
done
