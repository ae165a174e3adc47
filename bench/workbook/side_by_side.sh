#!/bin/bash
# The workbook benchmark beside xlrd reading the same 65,535-row pool, in one run.
# Usage: bench/workbook/side_by_side.sh BUILD_DIR [POOL.xls]
#   (default pool: made by tests/data/workbooks/gen/make_pool.py)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${1:?usage: side_by_side.sh BUILD_DIR [POOL.xls]}
WORK=$(mktemp -d -t vexlor-wb-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
if [ $# -ge 2 ]; then cp "$2" "$WORK/pool.xls"; else
  /usr/bin/python3 "$ROOT/tests/data/workbooks/gen/make_pool.py" "$WORK/pool.xls"; fi
ls -l "$WORK/pool.xls" | awk '{print "pool:", $5, "bytes"}'

echo "== vexlor (xls component, through the UID writer operations)"
VEXLOR_POOL="$WORK/pool.xls" "$BUILD/bench/workbook/workbook_bench" \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E "^BM_|^Benchmark" | grep -E "Benchmark|median|mean"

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
