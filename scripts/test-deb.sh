#!/usr/bin/env bash
# Builds the .deb from the default build, unpacks it into a scratch root and runs the installed
# programs from there: --help, and a search of simulated devices on loopback. Also checks that
# every package the .deb depends on exists in Debian.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
(cd build/default && cpack -G DEB >/dev/null)
deb=$(ls -t build/default/vexlor_*.deb | head -1)
echo "== $deb"
dpkg-deb --field "$deb" Package Version Depends

root=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
dpkg -x "$deb" "$root"
for f in usr/bin/vexlor-cli usr/bin/vexlor-sim usr/share/applications/vexlor.desktop \
         usr/share/icons/hicolor/scalable/apps/vexlor.svg; do
  [ -e "$root/$f" ] || { echo "missing in the package: /$f"; exit 1; }
done
if [ -n "$(find build/default -maxdepth 2 -name vexlor -type f -perm -u+x)" ]; then
  [ -x "$root/usr/bin/vexlor" ] || { echo "missing in the package: /usr/bin/vexlor"; exit 1; }
fi

# Every dependency must be a package Debian has.
deps=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g' | sed '/^$/d')
for d in $deps; do
  apt-cache show "$d" >/dev/null 2>&1 || { echo "dependency $d is not a Debian package"; exit 1; }
done

"$root/usr/bin/vexlor-cli" --help | head -3
"$root/usr/bin/vexlor-sim" --devices 2 --base-ip 127.0.0.70 >"$root/sim.log" 2>&1 &
sim_pid=$!
sleep 1
"$root/usr/bin/vexlor-cli" search --adapter 127.0.0.1 --json >"$root/found.json"
/usr/bin/python3 - "$root/found.json" <<'PY'
import json, sys
found = {d["ip"] for d in json.load(open(sys.argv[1]))}
assert {"127.0.0.70", "127.0.0.71"} <= found, f"found {sorted(found)}"
print("installed vexlor-cli found the simulated devices of the installed vexlor-sim")
PY
