#!/bin/sh
# Renders the PNG sizes of the application icon from its SVG (librsvg2-bin).
# The PNGs are committed, so building needs no renderer.
set -e
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" kalvor.svg -o "kalvor-$size.png"
done
