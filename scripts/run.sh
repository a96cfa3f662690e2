#!/usr/bin/env bash
# Installs what Lettrovia needs, builds it, registers the demo data source "Mailing"
# (only when no data source of that name exists) and starts the program. Works from any folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$(nproc)" --target lettrovia
"$root/scripts/register-demo-dsn.sh"
exec "$root/build/src/lettrovia" "$@"
