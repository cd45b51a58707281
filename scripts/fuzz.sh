#!/usr/bin/env bash
# Builds the fuzz targets that fuzz/CMakeLists.txt declares with clang's
# libFuzzer and the sanitizers (into build-fuzz/) and runs each from its
# seeds. Inputs that once found faults (fuzz/regressions/TARGET/) run first.
#
#   fuzz.sh [SECONDS] [TARGET...]  explores for SECONDS (default 60) per
#                       target, from a new random seed each time
#   fuzz.sh --ci [TARGET...]       a fixed seed and the target's fixed number
#                       of runs: the same inputs on every machine, so a green
#                       run here is a green run in CI (about 30 s per target)
#   fuzz.sh --list      the names of the targets, one a line
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-fuzz
mode=explore seconds=60
case "${1:-}" in
  --ci) mode=ci; shift ;;
  --list) mode=list; shift ;;
  ''|-*) ;;
  *[!0-9]*) ;;
  *) seconds=$1; shift ;;
esac
ZEV_WITH_FUZZ=1 bash scripts/setup-debian.sh >&2
cmake -S . -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DZEV_FUZZ=ON -DZEV_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
if [ "$mode" = list ]; then
  cut -d' ' -f1 "$out/fuzz_targets.txt"
  exit 0
fi
cmake --build "$out" -j"$(nproc)" >/dev/null

# A finding prints the sanitizer's report and the input in hex (so that it
# can be rebuilt from the log alone), last, where a short log still shows it.
run() {
  local target=$1 runs=$2 seeds=$3 regressions=$4
  echo "== $target"
  local log="$out/$target.log" artifacts="$out/artifacts-$target/" corpus="$out/corpus/$target"
  local budget=(-max_total_time="$seconds")
  if [ "$mode" = ci ]; then
    # The fixed runs start from the seeds alone, as they do in a fresh clone.
    budget=(-seed=1 -runs="$runs")
    rm -rf "$corpus"
  fi
  rm -rf "$artifacts" && mkdir -p "$artifacts" "$corpus"
  local kept=()
  [ "$regressions" != - ] && kept=("$regressions"/*)
  if { [ ${#kept[@]} -eq 0 ] || "$out/fuzz/$target" "${kept[@]}"; } >"$log" 2>&1 &&
     "$out/fuzz/$target" "${budget[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts" "$corpus" "$seeds" >>"$log" 2>&1; then
    tail -n 6 "$log"
    return 0
  fi
  grep -v '^#' "$log" | grep -A 40 -m 1 -E '^==[0-9]+==|runtime error|deadly signal' || tail -n 40 "$log"
  for f in "$artifacts"*; do
    [ -f "$f" ] || continue
    echo "-- $f ($(stat -c %s "$f") bytes), in hex:"
    od -An -v -tx1 "$f" | head -c 20000
  done
  grep -m 1 SUMMARY "$log" || true
  return 1
}

failed=0
while read -r target runs seeds regressions; do
  if [ $# -gt 0 ] && [[ " $* " != *" $target "* ]]; then continue; fi
  run "$target" "$runs" "$seeds" "$regressions" || failed=1
done <"$out/fuzz_targets.txt"
exit $failed
