#!/usr/bin/env bash
# Sets up, builds and starts the program on its default data file. Extra arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target Vesk_Item
exec "$root/build/src/app/Vesk_Item" "$@"
