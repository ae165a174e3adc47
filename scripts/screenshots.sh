#!/usr/bin/env bash
# Renders the windows under Xvfb in English and Chinese into docs/: the main window with
# simulated devices listed and an upgrade batch in progress (main-window-en.png,
# main-window-zh.png), and the UID writer window with the devices listed and a workbook pool
# chosen (uid-writer-en.png, uid-writer-zh.png).
# Everything stays on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target vexlor-screenshots -j2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A small GNU tar package: the install description and one image.
head -c 300000 /dev/urandom >"$work/u-boot.bin.img"
printf '<?xml version="1.0"?>\n<install>\n  <image name="u-boot.bin.img" size="300000"/>\n</install>\n' >"$work/Install.xml"
tar -C "$work" -cf "$work/fw.tar" Install.xml u-boot.bin.img
cp tests/data/workbooks/small-libreoffice.xls "$work/pool.xls"
xvfb-run -a -s "-screen 0 1400x900x24" \
  build/default/app/vexlor-screenshots "$work/fw.tar" "$work/pool.xls" "$PWD/docs"
