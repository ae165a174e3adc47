#!/usr/bin/env bash
# Renders the Win32 windows under Wine on Xvfb in English and Chinese into docs/: the main
# window with the simulated devices listed, two ticked, sorted by address (win-main-window-en.png,
# -zh.png), its list's context menu (win-main-menu-en.png),
# and the UID writer window with a workbook pool chosen and the devices listed
# (win-uid-writer-en.png, -zh.png). The devices are the Linux simulator's, on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
cmake --build --preset windows --target win_window_tests -j2
[ -x build/default/sim/vexlor-sim ] || {
  cmake --preset default >/dev/null && cmake --build --preset default --target vexlor-sim -j2
}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
export WINEPREFIX=$PWD/build/windows/wineprefix-shots
if [ ! -d "$WINEPREFIX" ]; then
  wineboot --init >/dev/null 2>&1 || true
  # Without a window manager, Wine draws the windows' frames and captions itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  # Chinese texts from the host's Noto CJK font where the dialog font has no glyph (Windows
  # links its own CJK fonts).
  ln -sf /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$WINEPREFIX/drive_c/windows/Fonts/"
  for face in Tahoma "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$face" /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC' /f >/dev/null 2>&1
  done
  wineserver -w
fi
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
build/default/sim/vexlor-sim --devices 3 --base-ip 127.0.0.80 --uid-prefix qk >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q "127.0.0.82" "$work/sim.log" 2>/dev/null && break; sleep 0.1; done
export VEXLOR_TEST_FLEET=127.0.0.80,127.0.0.81,127.0.0.82 VEXLOR_SHOT_DIR=$work DOCS=$PWD/docs
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  wine build/windows/tests/win/win_window_tests.exe --gtest_also_run_disabled_tests \
    --gtest_filter="WindowPictures.*" &
  pid=$!
  # Each pose: the window of its caption, cut out of the display (at most 5 minutes in all).
  for _ in $(seq 1500); do
    kill -0 $pid 2>/dev/null || break
    for ready in "$VEXLOR_SHOT_DIR"/*.ready; do
      [ -e "$ready" ] || continue
      name=$(basename "$ready" .ready)
      case $name in win-main-*) caption="Vexlor Version" ;; *) caption="Scoutline QK" ;; esac
      geometry=$(xwininfo -root -tree | grep "\"$caption" | head -1 |
                 sed -E "s/.* ([0-9]+x[0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+(-?[0-9]+)\+(-?[0-9]+).*/\1+\2+\3/")
      sleep 0.5  # the last paint of the pose
      import -window root -crop "$geometry" +repage "$DOCS/$name.png"
      echo "$name.png: $geometry"
      rm "$ready"
      touch "$VEXLOR_SHOT_DIR/$name.taken"
    done
    sleep 0.2
  done
  wait $pid'
