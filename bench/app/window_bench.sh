#!/usr/bin/env bash
# The window bench: 5,000 (or DEVICES) simulated devices in a separate vexlor-sim process on
# loopback (ports of their own), a small GNU tar package, and bench_window under /usr/bin/time.
# Usage: [DEVICES=10000] bench/app/window_bench.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/default}
devices=${DEVICES:-5000}
work=$(mktemp -d)
"$build/sim/vexlor-sim" --devices "$devices" --base-ip 127.91.1.10 --mask 255.255.0.0 \
  --gateway 127.91.0.1 --ports 37050 37051 --spread-ms 1000 --duration 600 >/dev/null &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
head -c 2000000 /dev/urandom >"$work/u-boot.bin.img"
printf '<?xml version="1.0"?>\n<install>\n  <image name="u-boot.bin.img" size="2000000"/>\n</install>\n' \
  >"$work/Install.xml"
tar -C "$work" -cf "$work/fw.tar" Install.xml u-boot.bin.img
sleep $((1 + devices / 2500))
${VEXLOR_BENCH_WRAP:-/usr/bin/time -f "max RSS %M KiB, wall %e s"} \
  "$build/bench/app/bench_window" 127.91.0.1 255.255.0.0 127.91.0.1 37050 37051 "$work/fw.tar" "$devices"
