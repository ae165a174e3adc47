#!/usr/bin/env bash
# Builds the tool, then starts a few simulated devices on loopback and searches them, the way a newcomer first sees
# the tool without hardware and without sending anything onto a real network.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
bin=build/default
"$bin/sim/vexlor-sim" --devices 4 --duration 6 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
sleep 0.5
echo "== vexlor-cli search --adapter 127.0.0.1"
"$bin/cli/vexlor-cli" search --adapter 127.0.0.1
echo
echo "== vexlor-cli search --adapter 127.0.0.1 --uid"
"$bin/cli/vexlor-cli" search --adapter 127.0.0.1 --uid
