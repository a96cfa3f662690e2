#!/usr/bin/env bash
# Builds the RTF reader's fuzz target with clang under ASan+UBSan and runs it for a bounded
# time (default 60 s) on a corpus seeded from the mail-text fixtures and the kept regression
# inputs. A crash leaves its input in build-fuzz/fuzz-artifacts/; keep it as a regression
# input in tests/editor/data/regressions/. Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"
fixtures=${LETTROVIA_FIXTURES:-$root/tests/fixtures}

CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLETTROVIA_FUZZ=ON -DLETTROVIA_SANITIZE=ON -DLETTROVIA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_rtf_reader -j "${FUZZ_JOBS:-8}"

corpus="$build/fuzz-corpus"
seeds="$build/fuzz-seeds"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$seeds" "$artifacts"
cp -f "$fixtures"/mailtext/*.rtf "$fixtures"/mailtext/*.txt "$seeds"/ 2>/dev/null || true
cp -f "$root"/tests/editor/data/regressions/* "$seeds"/

export QT_QPA_PLATFORM=offscreen
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/tests/editor/fuzz_rtf_reader" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -dict="$root/tests/editor/fuzz/rtf.dict" \
  -artifact_prefix="$artifacts/" "$corpus" "$seeds"
