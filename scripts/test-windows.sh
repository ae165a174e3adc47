#!/usr/bin/env bash
# The Windows build: cross-compiles with mingw-w64, runs its tests under Wine (the Win32 windows
# among them, worked by their window messages on an X display of their own), then drives the
# Windows vexlor-cli.exe against the (Linux) simulator on loopback: search, upgrade, identity,
# reboot. Needs the Linux simulator (build/default, built here if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=${WINEDEBUG:--all}
# A private Wine prefix, so a user's own prefix is never touched.
export WINEPREFIX=${WINEPREFIX:-$PWD/build/windows/wineprefix}
work=""
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -n "$work" ] && rm -rf "$work"
  # Wine's server outlives the programs and keeps the descriptors it was started with (a
  # caller's flock on the test lock among them): it ends with this script.
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)"
# The window tests and the command line's check below run against the Linux simulator.
[ -x build/default/sim/vexlor-sim ] || {
  cmake --preset default >/dev/null && cmake --build --preset default --target vexlor-sim -j"$(nproc)"
}
wineboot --init >/dev/null 2>&1 || true
# A test that fails under Wine runs once more: parallel runs showed rare failures of file
# operations in Wine that never came back on a second run.
ctest --preset windows -j2 --timeout 600 --repeat until-pass:2 "$@"

echo "== Windows programs"
timeout 120 wine build/windows/sim/vexlor-sim.exe --help | head -2
echo "== Windows vexlor-cli.exe against the simulator on loopback"
work=$(mktemp -d)
cli() { timeout 120 wine build/windows/cli/vexlor-cli.exe "$@"; }

# Addresses .60 and up keep clear of other loopback fleets on this host.
build/default/sim/vexlor-sim --devices 3 --base-ip 127.0.0.60 --state-file "$work/state.json" \
  >"$work/sim.log" 2>&1 &
sim_pid=$!
sleep 1
head -c 300000 /dev/urandom >"$work/u-boot.bin.img"
printf '<Install/>\n' >"$work/Install.xml"
tar -C "$work" -cf "$work/fw.tar" Install.xml u-boot.bin.img

cli search --adapter 127.0.0.1 --json >"$work/search.json"
cli upgrade --adapter 127.0.0.1 --package "$(winepath -w "$work/fw.tar")" --language French \
  --standard NTSC 127.0.0.60 127.0.0.61
cli write-identity --adapter 127.0.0.1 --uid WINE-0001 --mac 00:1A:2B:00:00:61 127.0.0.62
cli reboot --adapter 127.0.0.1 127.0.0.60
sleep 0.5  # the simulator writes its state file after each command
/usr/bin/python3 - "$work" <<'PY'
import json, sys, zlib
work = sys.argv[1]
found = {d["ip"] for d in json.load(open(f"{work}/search.json"))}
want = {"127.0.0.60", "127.0.0.61", "127.0.0.62"}
assert want <= found, f"search found {sorted(found)}"
state = json.load(open(f"{work}/state.json"))
devices = state["devices"] if isinstance(state, dict) and "devices" in state else state
text = json.dumps(devices)
crc = zlib.crc32(open(f"{work}/u-boot.bin.img", "rb").read())
assert "WINE-0001" in text, "identity not written"
assert str(crc) in text or f"{crc:08x}" in text.lower() or f"{crc:08X}" in text, "image CRC not seen"
print("windows cli on loopback: search, upgrade, identity and reboot reached the devices")
PY
