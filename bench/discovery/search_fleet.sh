#!/usr/bin/env bash
# One search of a large simulated fleet, as a user runs it: vexlor-sim serves DEVICES devices on
# loopback (ports of their own, replies spread over SPREAD_MS), then `vexlor-cli search` lists
# them, under /usr/bin/time, ROUNDS times.
# Usage: [DEVICES=10000] [ROUNDS=3] [SPREAD_MS=1000] bench/discovery/search_fleet.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/default}
devices=${DEVICES:-10000}
rounds=${ROUNDS:-3}
spread=${SPREAD_MS:-1000}
out=$(mktemp)
"$build/sim/vexlor-sim" --devices "$devices" --base-ip 127.92.1.10 --mask 255.255.0.0 \
  --gateway 127.92.0.1 --ports 38050 38051 --spread-ms "$spread" --duration 900 >/dev/null &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -f "$out"' EXIT
# The fleet is up when it answers a search.
for _ in $(seq 1 60); do
  n=$("$build/cli/vexlor-cli" search --adapter 127.0.0.1 --ports 38050 38051 --collect-ms 300 \
        --summary --json 2>/dev/null | sed -n 's/.*"devices": \([0-9]*\).*/\1/p')
  [ "${n:-0}" -gt 0 ] && break
  sleep 0.5
done
sleep 2  # the fleet's replies to the probe are over
for r in $(seq 1 "$rounds"); do
  /usr/bin/time -f "round $r: wall %e s, max RSS %M KiB, CPU %U s user %S s system" \
    "$build/cli/vexlor-cli" search --adapter 127.0.0.1 --ports 38050 38051 --csv >"$out"
  echo "round $r: $(($(wc -l <"$out") - 1)) of $devices listed"
  sleep 2
done
