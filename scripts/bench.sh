#!/usr/bin/env bash
# Sets up, builds in Release and runs the benchmark on stores M, L and XL. Arguments go to it
# (--json, --reps N, --store L,XL, --keep DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-release" --target vesk_bench >/dev/null
exec "$root/build-release/bench/vesk_bench" "$@"
