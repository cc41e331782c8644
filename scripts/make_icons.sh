#!/usr/bin/env bash
# Renders the program icon's PNG sizes from its SVG (rsvg-convert, package librsvg2-bin).
# The PNGs are committed, so that a build needs no SVG renderer; --check only compares.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
icons="$root/data/icons"
out="$icons"
if [[ "${1:-}" == "--check" ]]; then
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi
for size in 48 256; do
    rsvg-convert -w "$size" -h "$size" "$icons/vesk_item.svg" -o "$out/vesk_item_$size.png"
done
if [[ "${1:-}" == "--check" ]]; then
    for size in 48 256; do
        if ! cmp -s "$out/vesk_item_$size.png" "$icons/vesk_item_$size.png"; then
            echo "data/icons/vesk_item_$size.png does not match the SVG: run scripts/make_icons.sh" >&2
            exit 1
        fi
    done
fi
