#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test twice: a normal build and
# a build under AddressSanitizer and UndefinedBehaviorSanitizer. Works from any folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" test
jobs=$(nproc)
export LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLETTROVIA_BUILD_TESTS=ON -DLETTROVIA_BUILD_BENCH=ON
# First the program alone, as the quick start builds it, and the package the README makes from
# that: checked (lintian, hardening-check), installed with apt (as root), started and removed.
cmake --build "$root/build" -j "$jobs" --target lettrovia
version=$("$root/build/src/lettrovia" --version | cut -d' ' -f2)
bash "$root/packaging/check-package.sh" "$root/build" "$version" --install

cmake --build "$root/build" -j "$jobs"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

# A bounded fuzzing run of the RTF reader (libFuzzer, clang, ASan+UBSan).
bash "$root/scripts/fuzz.sh" 60

cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLETTROVIA_SANITIZE=ON -DLETTROVIA_BUILD_BENCH=OFF
cmake --build "$root/build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
