#!/usr/bin/env bash
# Installs vexlor-<version>-setup.exe silently (/S) into a fresh Wine prefix, checks the
# installed programs and Start-menu entries, starts the installed window on an X display of its
# own and waits for it to show, then uninstalls silently. Usage: installer_test.sh <setup.exe>
set -euo pipefail
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
export WINEPREFIX=$(dirname "$setup")/wineprefix-install
rm -rf "$WINEPREFIX"
wineboot --init >/dev/null 2>&1 || true
wineserver -w
# Bounded waits: the command $1 polled every 0.2 s for at most $2 seconds.
waiting='wait_for() { local i; for i in $(seq $(($2 * 5))); do eval "$1" && return 0; sleep 0.2; done; return 1; }'
eval "$waiting"

wine "$setup" /S
wineserver -w
dir="$WINEPREFIX/drive_c/Program Files/Vexlor"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vexlor"
for f in vexlor.exe vexlor-cli.exe vexlor-sim.exe uninstall.exe; do
  [ -f "$dir/$f" ] || { echo "not installed: $f"; ls -la "$dir" || true; exit 1; }
done
for f in "Vexlor.lnk" "Vexlor (demo).lnk" "Uninstall Vexlor.lnk"; do
  [ -f "$menu/$f" ] || { echo "no Start-menu entry: $f"; ls -la "$menu" || true; exit 1; }
done
wine "C:\\Program Files\\Vexlor\\vexlor-cli.exe" --help | head -1
# A session begun without a display has no desktop for a window: it ends first.
wineserver -w

# The installed window starts: its caption appears on the display.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$waiting"'
  wine "C:\\Program Files\\Vexlor\\vexlor.exe" &
  pid=$!
  shown=0
  wait_for "xwininfo -root -tree | grep -q \"Vexlor Version\"" 60 && shown=1
  xwininfo -root -tree | grep "Vexlor Version" || true
  wine taskkill /im vexlor.exe >/dev/null 2>&1 || true
  wait_for "! kill -0 $pid 2>/dev/null" 30 || kill "$pid" 2>/dev/null || true
  [ "$shown" = 1 ]' || { echo "the installed window did not show"; exit 1; }
wineserver -w

wine "$dir/uninstall.exe" /S
wait_for "[ ! -e \"$dir/vexlor.exe\" ] && [ ! -e \"$menu/Vexlor.lnk\" ]" 60 ||
  { echo "the uninstaller left files"; exit 1; }
wineserver -w
rm -rf "$WINEPREFIX"
echo "installer: silent install, Start-menu entries, the installed window, silent uninstall"
