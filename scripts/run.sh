#!/usr/bin/env bash
# Builds the tool and opens the main window on simulated devices (`vexlor --demo`: devices in
# the process, on loopback; nothing is sent onto a real network). Without a display it says so
# and shows the command-line demonstration instead: a few simulated devices and a search.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
bin=build/default
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/app/vexlor" ]; then
  echo "== vexlor --demo: simulated devices on the loopback adapter; close the window to end"
  exec "$bin/app/vexlor" --demo
fi
if [ -x "$bin/app/vexlor" ]; then
  echo "No display (DISPLAY is not set): the window cannot open here. On a desktop, run"
  echo "  $bin/app/vexlor --demo"
  echo "Meanwhile, the command-line demonstration:"
  echo
fi
"$bin/sim/vexlor-sim" --devices 4 --duration 6 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
sleep 0.5
echo "== vexlor-cli search --adapter 127.0.0.1"
"$bin/cli/vexlor-cli" search --adapter 127.0.0.1
echo
echo "== vexlor-cli search --adapter 127.0.0.1 --uid"
"$bin/cli/vexlor-cli" search --adapter 127.0.0.1 --uid
