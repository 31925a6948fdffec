#!/usr/bin/env bash
# Builds the program's pictures from their SVG sources (resources/src) into the PNG files
# that the program loads by number. The PNGs are committed; run this after editing an SVG.
set -euo pipefail
cd "$(dirname "$0")"
for svg in src/*.svg; do
  id=$(basename "$svg" .svg)
  case "$id" in
    1004|information|question|stop) rsvg-convert "$svg" -o "$id.png" ;;  # 32 bits per pixel
    1008|1009) rsvg-convert -b white "$svg" | convert png:- -alpha off -colors 256 "PNG8:$id.png" ;;
    *) rsvg-convert -b white "$svg" | convert png:- -alpha off "PNG24:$id.png" ;;
  esac
done
