#!/usr/bin/env bash
# Installs what Lettrovia needs to build and run, builds it, registers the demo data source
# "Mailing" (only when no data source of that name exists) and starts the program. Works from
# any folder. Arguments go to the program (e.g. --version).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh" run
# A new build folder leaves the tests and benchmarks out: they need the tests' packages.
# scripts/test.sh turns them on; a folder configured already keeps its choice.
options=()
[ -f "$root/build/CMakeCache.txt" ] || options=(-DLETTROVIA_BUILD_TESTS=OFF -DLETTROVIA_BUILD_BENCH=OFF)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake --build "$root/build" -j "$(nproc)" --target lettrovia
"$root/scripts/register-demo-dsn.sh"
exec "$root/build/src/lettrovia" "$@"
