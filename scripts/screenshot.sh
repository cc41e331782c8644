#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the main window on sample data, drawn
# offscreen by the program's own window code, zoomed to fit a 1366x768 laptop screen as
# 보기 > 창에 맞추기 does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target vesk_screenshot >/dev/null
mkdir -p "$root/docs"
QT_QPA_PLATFORM=offscreen "$root/build/tools/vesk_screenshot" "$root/docs/screenshot.png" --fit 1366x768
echo "docs/screenshot.png"
