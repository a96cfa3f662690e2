#!/usr/bin/env bash
# with-atspi.sh WIDTHxHEIGHT command...: runs the command as a screen reader's desktop has it:
# on a private Xvfb screen, with a D-Bus session of its own and the accessibility bus of
# at-spi2-core (bus launcher and registry) on it. Qt's bridge is switched on without asking
# the desktop's settings.
set -euo pipefail
if [ "${LETTROVIA_IN_ATSPI_SESSION:-}" != 1 ]; then
  here=$(cd "$(dirname "$0")" && pwd)
  size=$1
  shift
  exec env LETTROVIA_IN_ATSPI_SESSION=1 bash "$here/with-xvfb.sh" "$size" dbus-run-session -- bash "$0" "$@"
fi
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || { echo "at-spi-bus-launcher not found (package at-spi2-core)" >&2; exit 1; }
"$launcher" --launch-immediately 2>/dev/null &
bus=$!
trap 'kill "$bus" 2>/dev/null || true; wait "$bus" 2>/dev/null || true' EXIT
# The bus is ready once it answers with its address.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$@"
