#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the main window on sample data, drawn
# offscreen by the program's own window code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target vesk_screenshot >/dev/null
mkdir -p "$root/docs"
QT_QPA_PLATFORM=offscreen "$root/build/tools/vesk_screenshot" "$root/docs/screenshot.png"
echo "docs/screenshot.png"
