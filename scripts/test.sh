#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite; then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, once cross-built for Windows under Wine (scripts/windows.sh), and
# the fuzzers for a bounded time. Any finding fails the run.
#   --quick   only the normal build and suite
# FUZZ_SECONDS sets each fuzzer's time (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" --test
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

step "build and test"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
figures() { grep -ah "^crash safety:" "$1/Testing/Temporary/LastTest.log" || true; }
figures "$root/build"

step "install, desktop files and package"
bash "$root/scripts/make_icons.sh" --check
bash "$root/scripts/install_check.sh" "$root/build"
[[ "${1:-}" == "--quick" ]] && exit 0

step "build without libmdb: an Access file is refused with a clear message"
cmake -S "$root" -B "$root/build-nomdb" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESK_WITH_LEGACY_IMPORT=OFF >/dev/null
cmake --build "$root/build-nomdb" -j "$jobs" --target test_legacy_startup test_korean_paths
ctest --test-dir "$root/build-nomdb" --output-on-failure -R 'test_legacy_startup|test_korean_paths'

step "build and test under ASan and UBSan"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-asan" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$sanitize" >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
figures "$root/build-asan"

step "the Windows build: zip, installer, the suite under Wine"
bash "$root/scripts/windows.sh" --test

step "fuzz, ${fuzz_seconds} s each"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
    >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs" --target fuzz_numbers fuzz_open_store
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in numbers open_store; do
    # New inputs go to a scratch folder; the committed seeds are only read.
    mkdir -p "$work/$target"
    LSAN_OPTIONS=suppressions="$root/tests/fuzz/lsan.supp" \
        "$root/build-fuzz/tests/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" \
        -max_len=16384 -artifact_prefix="$root/build-fuzz/" "$work/$target" \
        "$root/tests/fuzz/corpus/$target"
done
step "done"
