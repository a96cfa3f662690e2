#!/usr/bin/env bash
# with-xvfb.sh WIDTHxHEIGHT command...: runs the command on a private Xvfb screen of that
# size. Xvfb picks a free display itself (-displayfd), so parallel tests never collide.
set -euo pipefail
size=$1
shift
fifo_dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb=$!
read -r display <"$fifo_dir/display" || { cat "$fifo_dir/xvfb.log" >&2; exit 1; }
DISPLAY=:$display QT_QPA_PLATFORM=xcb "$@"
