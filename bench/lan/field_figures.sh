#!/usr/bin/env bash
# The field-safety figures: runs the namespaced-LAN field tests RUNS times and prints, per case,
# the runs, the devices they covered, the devices the tool misreported or stranded (failures),
# the runs gtest counted as failed and the sums of each case's own counts.
#   sudo bench/lan/field_figures.sh RUNS [gtest filter, default: every case, the disabled too]
#   bench/lan/field_figures.sh --table LOG     (the table of a log kept from an earlier run)
# Needs root (network namespaces); sends nothing outside them. Takes the loopback test lock.
set -u
table() {
awk '
  /^FIGURE / {
    c = $2; if (!(c in runs)) order[n++] = c
    runs[c]++
    for (i = 3; i <= NF; i++) {
      split($i, kv, "="); k = kv[1]
      if (k == "devices" || k == "failures") { sum[c, k] += kv[2]; continue }
      if (!((c, k) in sum)) keys[c] = keys[c] " " k
      sum[c, k] += kv[2]
    }
  }
  /^\[  FAILED  \] FieldFigures\./ && / ms\)$/ { t = $4; sub(/DISABLED_/, "", t); failed[t]++ }
  END {
    name["double-interrupt"] = "DoubleInterruptOfA20DeviceUpgradeReportsNoUnfinishedSuccess"
    name["kill9-uid-auto-write-uid"] = "Kill9OfUidAutoAndOfWriteUidThenRestoreBringsEveryDeviceHome"
    name["uid-auto-kills"] = "UidAutoKilledAndStartedAgainLeavesEveryDeviceHome"
    name["broken-command-servers"] = "BrokenCommandServersAreNeverReportedRestoredAway"
    name["two-stations"] = "TwoStationsUpgradeTheirOwnDevicesOnOneLan"
    name["modify-ip-hosts"] = "ModifyIpNeverGivesAnAddressAHostHolds"
    printf "| case | runs | devices | failures | failed runs | counts (sums) |\n|---|---|---|---|---|---|\n"
    for (j = 0; j < n; j++) {
      c = order[j]; extra = ""
      m = split(keys[c], ks, " ")
      for (i = 1; i <= m; i++) extra = extra (i > 1 ? ", " : "") ks[i] " " sum[c, ks[i]]
      printf "| %s | %d | %d | %d | %d | %s |\n", c, runs[c], sum[c, "devices"], sum[c, "failures"],
             failed["FieldFigures." name[c]] + 0, extra
    }
  }' "$1"
}
if [ "${1:-}" = --table ]; then table "${2:?--table LOG}"; exit; fi
RUNS=${1:?usage: field_figures.sh RUNS [FILTER] | --table LOG}
FILTER=${2:-FieldFigures.*}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BIN=${BUILD_DIR:-$ROOT/build/default}/tests/lan/lan_field_figures_tests
[ -x "$BIN" ] || { echo "build $BIN first (cmake --build build/default)" >&2; exit 2; }
LOG=$(mktemp /tmp/field-figures.XXXXXX.log)
echo "log: $LOG" >&2
# One process per run, each taking the lock on its own, so that other people's tests get
# their turn; VEXLOR_FIGURES_ROUND varies the moments of the kills and interrupts.
for run in $(seq "$RUNS"); do
  VEXLOR_FIGURES_ROUND=$((run - 1)) flock /tmp/vexlor-net.lock "$BIN" --gtest_filter="$FILTER" \
    --gtest_also_run_disabled_tests >>"$LOG" 2>&1
  echo "run $run of $RUNS done" >&2
done
table "$LOG"
# Runs that ended before their FIGURE line (a failed assertion on the way) show as fewer runs.
grep -c '^\[  FAILED  \]' "$LOG" | sed 's/^/gtest failure lines: /' >&2
