#!/usr/bin/env bash
# Renders the windows under Xvfb in English and Chinese into docs/: the main window with
# simulated devices listed and an upgrade batch in progress (main-window-en.png,
# main-window-zh.png), the main window searching from "All adapters" over two loopback networks
# (main-window-all-adapters-en.png, -zh.png), and the UID writer window on the demo's sample pool with its automatic
# assignment running (uid-writer-en.png, uid-writer-zh.png).
# Everything stays on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target vexlor-screenshots -j2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A GNU tar package: the install description and two images.
head -c 3000000 /dev/urandom >"$work/u-boot.bin.img"
head -c 1000000 /dev/urandom >"$work/web.cramfs.img"
printf '<?xml version="1.0"?>\n<install>\n  <image name="u-boot.bin.img" size="3000000"/>\n  <image name="web.cramfs.img" size="1000000"/>\n</install>\n' >"$work/Install.xml"
tar -C "$work" -cf "$work/fw.tar" Install.xml u-boot.bin.img web.cramfs.img
xvfb-run -a -s "-screen 0 1400x900x24" \
  build/default/app/vexlor-screenshots "$work/fw.tar" "$PWD/docs"
