#!/usr/bin/env bash
# The real program on a real X server (Xvfb), read through the accessibility bus. Skips
# (exit 77) when Xvfb, the AT-SPI bus or python3-pyatspi is missing.
set -uo pipefail
vexlor=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is missing"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skip: python3-pyatspi is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VEXLOR_SETTINGS=$work/Farseer.ini
export VEXLOR_ATSPI_VEXLOR=$vexlor VEXLOR_ATSPI_CHECK=$here/atspi_window_check.py
dbus-run-session -- bash -c '
  display=:$((90 + RANDOM % 100))
  Xvfb $display -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
  export DISPLAY=$display
  for i in $(seq 50); do [ -e /tmp/.X11-unix/X${display#:} ] && break; sleep 0.1; done
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bus=$!
  sleep 1
  unset QT_QPA_PLATFORM
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$VEXLOR_ATSPI_VEXLOR" --demo --demo-devices 4 & app=$!
  /usr/bin/python3 "$VEXLOR_ATSPI_CHECK" --dump; rc=$?
  kill $app 2>/dev/null; wait $app 2>/dev/null
  kill $bus $xvfb 2>/dev/null
  exit $rc'
