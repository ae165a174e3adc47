#!/usr/bin/env bash
# Runs a Win32 window test program under Wine on an X display of its own against the Linux
# simulator on loopback (127.0.0.80 and up, clear of the other loopback fleets of this host).
# The windows get a Wine prefix of their own: a prefix's desktop belongs to the first program
# of its session, and the other Windows tests run without a display.
# Usage: run_window_tests.sh <linux vexlor-sim> <test.exe> [gtest options]
set -euo pipefail
sim=$1
exe=$2
shift 2
[ -x "$sim" ] || { echo "no simulator at $sim (cmake --build --preset default --target vexlor-sim)"; exit 1; }
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=$(cd "$(dirname "$exe")" && pwd)/wineprefix-gui
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="  # no installer prompts, no debugger
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  # The prefix's server and its helpers end with the test: left running, they would keep every
  # descriptor they were started with (a caller's flock on the test lock among them).
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Made without a display, the prefix's session must end before the windows start in it.
[ -d "$WINEPREFIX" ] || { wineboot --init >/dev/null 2>&1 || true; wineserver -w; }
# The first device carries the UID qk00000001, the second qk00000002, ...
"$sim" --devices 3 --base-ip 127.0.0.80 --uid-prefix qk >"$work/sim.log" 2>&1 &
sim_pid=$!
export VEXLOR_TEST_FLEET=127.0.0.80,127.0.0.81,127.0.0.82
# The simulator lists its devices once it listens (bounded).
for _ in $(seq 100); do grep -q "127.0.0.82" "$work/sim.log" 2>/dev/null && break; sleep 0.1; done
status=0
xvfb-run -a -s "-screen 0 1280x800x24" wine "$exe" "$@" 2>&1 | tee "$work/out.log" || status=$?
# A program that Wine ended (a crash) may leave no exit code: gtest's own verdict decides.
grep -q '^\[  PASSED  \]' "$work/out.log" || status=1
grep -q '^\[  FAILED  \]' "$work/out.log" && status=1
exit "$status"
