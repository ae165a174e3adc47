#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan, UBSan) and runs every fuzz target for a short
# while, starting from the inputs kept for it. Two run at a time. A failing input is kept as
# build/fuzz/findings/<target>-crash-...; replay it with: build/fuzz/<dir>/<target> FILE
#   scripts/fuzz.sh [SECONDS_EACH] [TARGET...]      (default 60 seconds, every target)
# Runs are reproducible: a fixed seed (FUZZ_SEED, default 1) over the kept inputs of
# fuzz/regressions/<area> gives the same sequence of inputs each run, so CI turns red only when
# a change makes one of them fail; FUZZ_SEED=0 lets libFuzzer choose (for exploring by hand).
# A finding worth keeping goes into fuzz/regressions/<area>, where the replay tests run it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target vexlor_fuzzers -j"$(nproc)"

build=build/fuzz
mkdir -p "$build/findings"
jobs=${FUZZ_JOBS:-2}
pids=() names=() logs=()
while read -r exe seeds; do
  [ -n "$exe" ] || continue
  name=$(basename "$exe")
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  corpus="$build/corpus/$name"  # new inputs go here, never into the kept folders
  # Starting from inputs an earlier run found would make this run differ from CI's.
  [ "${FUZZ_SEED:-1}" = 0 ] || rm -rf "$corpus"
  mkdir -p "$corpus"
  dirs=()
  for d in $seeds; do [ -d "$d" ] && dirs+=("$d"); done
  log="$build/findings/$name.log"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  echo "fuzz: $name for ${seconds}s"
  "$exe" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -max_len=65536 -timeout=25 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
    "$corpus" "${dirs[@]}" </dev/null >"$log" 2>&1 &
  pids+=($!) names+=("$name") logs+=("$log")
done <"$build/fuzzers.txt"

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "${logs[$i]}" | grep -o '[0-9]*$' || true)
    echo "fuzz: ${names[$i]} clean (${runs:-?} runs)"
  else
    failed=1
    echo "fuzz: ${names[$i]} FAILED (whole output: ${logs[$i]}):" >&2
    grep -E 'ERROR|SUMMARY|mark differential|Test unit written|^ +#[0-9]+ ' "${logs[$i]}" |
      head -n 40 >&2
  fi
done
[ ${#pids[@]} -gt 0 ] || { echo "fuzz: no target ran" >&2; exit 1; }
exit $failed
