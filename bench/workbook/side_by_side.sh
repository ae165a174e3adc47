#!/bin/bash
# The workbook benchmark beside xlrd reading the same 65,535-row pool, in one run.
# Usage: bench/workbook/side_by_side.sh BUILD_DIR [POOL.xls | POOL.xls.xz]
#   (default pool: made by tests/data/workbooks/gen/make_pool.py; the pool written by xlwt is
#    tests/data/workbooks/big-xlwt.xls.xz)
# Environment: VEXLOR_BUILD_BEFORE=DIR (the build directory of an older version, with its
#   bench/workbook/workbook_bench and cli/vexlor-cli) runs that version beside this one, in turn,
#   in both parts (before and after in the same run); ROUNDS (default 20) of whole processes.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${1:?usage: side_by_side.sh BUILD_DIR [POOL.xls]}
WORK=$(mktemp -d -t vexlor-wb-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
if [ $# -ge 2 ]; then
  case "$2" in
    *.xz) /usr/bin/python3 -c 'import lzma, shutil, sys
with lzma.open(sys.argv[1]) as i, open(sys.argv[2], "wb") as o: shutil.copyfileobj(i, o)' "$2" "$WORK/pool.xls" ;;
    *) cp "$2" "$WORK/pool.xls" ;;
  esac
else
  /usr/bin/python3 "$ROOT/tests/data/workbooks/gen/make_pool.py" "$WORK/pool.xls"
fi
ls -l "$WORK/pool.xls" | awk '{print "pool:", $5, "bytes"}'

echo "== vexlor (xls component, through the UID writer operations)"
if [ -z "${VEXLOR_BUILD_BEFORE:-}" ]; then
  VEXLOR_POOL="$WORK/pool.xls" "$BUILD/bench/workbook/workbook_bench" \
    --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E "^BM_|^Benchmark" | grep -E "Benchmark|median|mean"
else
  # Both versions in turn, three turns each, so that a change in the machine's load hits both.
  for turn in 1 2 3; do
    for side in after before; do
      dir=$BUILD; [ $side = before ] && dir=$VEXLOR_BUILD_BEFORE
      VEXLOR_POOL="$WORK/pool.xls" "$dir/bench/workbook/workbook_bench" \
        --benchmark_out="$WORK/$side-$turn.json" --benchmark_out_format=json >/dev/null 2>&1
    done
  done
  /usr/bin/python3 - "$WORK" <<'PY'
import glob, json, os, statistics, sys
work = sys.argv[1]
runs = {}
for side in ("after", "before"):
    for path in sorted(glob.glob(os.path.join(work, side + "-*.json"))):
        for b in json.load(open(path))["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b["run_name"] if "run_name" in b else b["name"]
            scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
            runs.setdefault(name, {}).setdefault(side, []).append(
                (b["real_time"] * scale, b["cpu_time"] * scale))
print("%-52s %24s %24s %7s" % ("median of 3 turns (wall, CPU)", "this version", "before", "ratio"))
for name, sides in runs.items():
    cells = {}
    for side in ("after", "before"):
        v = sides.get(side, [])
        cells[side] = (statistics.median(w for w, _ in v), statistics.median(c for _, c in v)) if v else None
    a, b = cells["after"], cells["before"]
    show = lambda x: "%9.3f ms %9.3f ms" % x if x else "-"
    print("%-52s %24s %24s %7s" % (name[:52], show(a), show(b),
                                   "%.2f" % (a[0] / b[0]) if a and b else "-"))
PY
fi

echo "== xlrd $(/usr/bin/python3 -c 'import xlrd; print(xlrd.__version__)') (load and find the first unused row)"
/usr/bin/python3 - "$WORK/pool.xls" <<'PY'
import statistics, sys, time
import xlrd
times = []
for _ in range(5):
    t = time.perf_counter()
    sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
    found = -1
    for r in range(1, sh.nrows):
        n = sh.row_len(r)
        uid = sh.cell_value(r, 2) if n > 2 else ""
        mark = sh.cell_value(r, 1) if n > 1 else ""
        if uid != "" and mark == "":
            found = r
            break
    times.append((time.perf_counter() - t) * 1000)
print("xlrd_load_and_find_first_unused  median %.1f ms  mean %.1f ms  (row %d)"
      % (statistics.median(times), statistics.mean(times), found))
PY

# Whole processes, as a user or a script runs them: start-up, the workbook's lock, the load and
# the scan of `vexlor-cli workbook next`, against a python3 process that imports xlrd, opens the
# pool and looks for the same row. The programs run in turn, in a new random order each round,
# so that a change in the machine's load hits all of them alike.
echo "== whole processes, side by side (vexlor-cli workbook next; python3 -c with xlrd)"
before_cli=""
[ -n "${VEXLOR_BUILD_BEFORE:-}" ] && before_cli=$VEXLOR_BUILD_BEFORE/cli/vexlor-cli
/usr/bin/python3 - "$BUILD/cli/vexlor-cli" "$WORK/pool.xls" "$before_cli" "${ROUNDS:-20}" <<'PY'
import json, os, random, resource, statistics, subprocess, sys, time
cli, pool, before, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
scan = """import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
found = -1
for r in range(1, sh.nrows):
    n = sh.row_len(r)
    uid = sh.cell_value(r, 2) if n > 2 else ""
    mark = sh.cell_value(r, 1) if n > 1 else ""
    if uid != "" and mark == "":
        found = r
        break
print(found)
"""
programs = [("vexlor-cli", [cli, "workbook", "next", "--json", pool])]
if before:
    programs.append(("before", [before, "workbook", "next", "--json", pool]))
programs.append(("xlrd", ["/usr/bin/python3", "-c", scan, pool]))

def row(name, out):
    return int(out) if name == "xlrd" else json.loads(out)["row"]

def run(cmd):
    c0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - t
    c1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (c1.ru_utime - c0.ru_utime) + (c1.ru_stime - c0.ru_stime)
    return wall, cpu, p.stdout

# All agree on the row first (and every file is in the page cache).
rows = {name: row(name, run(cmd)[2]) for name, cmd in programs}
print("first unused row:", ", ".join("%s %d" % kv for kv in rows.items()))
if len(set(rows.values())) != 1:
    sys.exit("the programs disagree")
wall = {name: [] for name, _ in programs}
cpu = {name: [] for name, _ in programs}
for _ in range(rounds):
    order = programs[:]
    random.shuffle(order)
    for name, cmd in order:
        w, c, _ = run(cmd)
        wall[name].append(w * 1000)
        cpu[name].append(c * 1000)
load = os.getloadavg()
print("%d rounds, load average %.1f %.1f %.1f" % (rounds, *load))
ref = statistics.median(wall["xlrd"])
for name, _ in programs:
    w = statistics.median(wall[name])
    print("%-18s median %8.1f ms wall (min %7.1f), %8.1f ms CPU   xlrd / this: %5.1f"
          % (name, w, min(wall[name]), statistics.median(cpu[name]), ref / w))
per_round = sorted(x / v for x, v in zip(wall["xlrd"], wall["vexlor-cli"]))
print("xlrd / vexlor-cli per round: lowest %.1f, median %.1f, highest %.1f"
      % (per_round[0], statistics.median(per_round), per_round[-1]))
PY
