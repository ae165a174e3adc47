#!/usr/bin/env bash
# Batch upgrade of 20 simulated devices with a 32 MB package, as a user runs it:
# vexlor-sim on loopback, vexlor-cli upgrade with the protocol's own pauses. Prints the tool's
# peak memory and its wall time against the protocol's lower bound, and checks that every
# device received every member intact.
#
#   bench/maintenance/upgrade_batch.sh [BUILD_DIR]      (default: build/default)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/default}
sim=$build/sim/vexlor-sim
cli=$build/cli/vexlor-cli
devices=20
net=127.0.88
ports=(31050 31051)
work=$(mktemp -d)
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

# 32 MiB: the install description and four images.
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
images = [("u-boot.bin.img", 1 << 20), ("romfs-x.cramfs.img", 15 << 20),
          ("user-x.cramfs.img", 8 << 20), ("web-x.cramfs.img", (8 << 20) - 4096)]
with open(os.path.join(work, "Install.xml"), "w") as f:
    f.write("<install>\n")
    for name, size in images:
        f.write('  <image name="%s" size="%d"/>\n' % (name, size))
    f.write("</install>\n")
for name, size in images:
    with open(os.path.join(work, name), "wb") as f:
        f.write(os.urandom(size))
PY
(cd "$work" && tar --format=ustar -cf pkg.tar Install.xml u-boot.bin.img romfs-x.cramfs.img \
    user-x.cramfs.img web-x.cramfs.img)
members=5
size=$(stat -c %s "$work/pkg.tar")

"$sim" --devices $devices --base-ip $net.10 --mask 255.255.255.0 --ports "${ports[@]}" \
    --state-file "$work/state.json" >"$work/sim.log" 2>&1 &
sim_pid=$!
sleep 0.5

targets=()
for ((k = 0; k < devices; k++)); do targets+=("$net.$((10 + k))"); done

# Loopback throughput of one TCP stream: the "link speed" of this machine.
link=$(python3 - <<'PY'
import socket, threading, time
n = 256 << 20
srv = socket.socket(); srv.bind(("127.0.0.1", 0)); srv.listen(1)
def sink():
    c, _ = srv.accept(); got = 0
    while got < n:
        b = c.recv(1 << 20)
        if not b: break
        got += len(b)
t = threading.Thread(target=sink); t.start()
s = socket.create_connection(srv.getsockname()); buf = b"\0" * (1 << 20)
t0 = time.perf_counter()
for _ in range(n >> 20): s.sendall(buf)
t.join(); print(n / (time.perf_counter() - t0))
PY
)

/usr/bin/time -f "%e %M" -o "$work/time.txt" "$cli" upgrade --adapter 127.0.0.1 \
    --ports "${ports[@]}" --gateway $net.1 --package "$work/pkg.tar" --json "${targets[@]}" \
    >"$work/result.json"
sleep 0.6  # the simulator writes its state every 250 ms

read -r wall rss_kb <"$work/time.txt"
python3 - "$work" "$wall" "$rss_kb" "$size" "$members" "$devices" "$link" <<'PY'
import json, os, sys, zlib
work, wall, rss_kb, size, members, devices, link = sys.argv[1:]
wall, rss_kb, size, members, devices, link = float(wall), int(rss_kb), int(size), int(members), int(devices), float(link)
results = json.load(open(os.path.join(work, "result.json")))
failed = [r for r in results if r["result"] != 0]
names = ["Install.xml", "u-boot.bin.img", "romfs-x.cramfs.img", "user-x.cramfs.img", "web-x.cramfs.img"]
want = [(os.path.getsize(os.path.join(work, n)), "%08x" % zlib.crc32(open(os.path.join(work, n), "rb").read())) for n in names]
state = json.load(open(os.path.join(work, "state.json")))
intact = sum(1 for d in state["devices"]
             if [(m["size"], m["crc32"]) for m in d["received"]["members"]] == want)
# Lower bound of the protocol: the 2 s search, 19 starts 500 ms apart, the 1 s after moving a
# device, 1 s after each member, and the last device's data at link speed.
bound = 2.0 + (devices - 1) * 0.5 + 1.0 + members * 1.0 + size / link
print("devices %d, package %.1f MiB in %d members, link %.2f GB/s" % (devices, size / 2**20, members, link / 1e9))
print("results: %d ok, %d failed; devices with every member intact: %d" % (len(results) - len(failed), len(failed), intact))
print("peak memory of vexlor-cli: %.1f MiB (goal < 64 MiB)" % (rss_kb / 1024))
print("wall time %.2f s, lower bound %.2f s: %+.1f %% (goal within 5 %%)" % (wall, bound, (wall / bound - 1) * 100))
sys.exit(0 if not failed and intact == devices else 1)
PY
