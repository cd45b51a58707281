#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and the sanitizers and runs
# each: program files (seeded with every program the repository holds),
# database files and index files (seeded with the test fixtures), terminal
# bytes and key scripts (seeded with the tests' key scripts). Inputs that
# once found faults run first.
#
#   fuzz.sh [SECONDS]   explores for SECONDS (default 60) per target, from a
#                       new random seed each time
#   fuzz.sh --ci        a fixed seed and a fixed number of runs per target:
#                       the same inputs on every machine, so a green run
#                       here is a green run in CI (about 30 s per target)
set -euo pipefail
cd "$(dirname "$0")/.."
budget=(-max_total_time="${1:-60}")
runs_program=() runs_dbf=() runs_ndx=() runs_keys=()
if [ "${1:-}" = "--ci" ]; then
  budget=(-seed=1)
  runs_program=(-runs=100000) runs_dbf=(-runs=50000) runs_ndx=(-runs=300000) runs_keys=(-runs=300000)
fi
ZEV_WITH_FUZZ=1 bash scripts/setup-debian.sh
out=build-fuzz
# The fixed runs start from the seeds alone, as they do in a fresh clone.
[ "${1:-}" = "--ci" ] && rm -rf "$out/corpus" "$out/corpus_dbf" "$out/corpus_ndx" "$out/corpus_keys"
mkdir -p "$out/programs" "$out/corpus" "$out/corpus_dbf" "$out/corpus_ndx" "$out/corpus_keys" \
  "$out/seeds_dbf" "$out/seeds_ndx" "$out/seeds_keys"
sources=$(find src -name "*.cpp" ! -name main.cpp | sort)
flags=(-std=c++20 -g -O1 -Isrc -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
clang++ "${flags[@]}" $sources fuzz/fuzz_program.cpp -o "$out/fuzz_program"
clang++ "${flags[@]}" $sources fuzz/fuzz_dbf.cpp -o "$out/fuzz_dbf"
clang++ "${flags[@]}" src/database/ndx_tree*.cpp src/platform/*.cpp fuzz/fuzz_ndx.cpp -o "$out/fuzz_ndx"
clang++ "${flags[@]}" src/platform/*.cpp fuzz/fuzz_keys.cpp -o "$out/fuzz_keys"

# Seeds: every program the repository holds, assembled; the fixture files.
[ -x build/dcasm ] || { cmake -S . -B build >/dev/null && cmake --build build -j"$(nproc)" --target dcasm; }
dirs=()
n=0
for src in examples/*/main.dcs tests/e2e/*/prog.dcs; do
  [ -f "$src" ] || continue
  d="$out/programs/$n"; mkdir -p "$d"
  if (cd "$(dirname "$src")" && "$OLDPWD/build/dcasm" "$(basename "$src")" -o "$OLDPWD/$d/") 2>/dev/null; then
    dirs+=("$d")
  fi
  n=$((n + 1))
done
python3 fuzz/make_seeds.py "$out/seeds" "${dirs[@]}"
find tests -iname '*.dbf' -exec cp {} "$out/seeds_dbf/" \;
find tests -iname '*.ndx' -exec cp {} "$out/seeds_ndx/" \;
n=0
for f in tests/e2e/*/keys; do cp "$f" "$out/seeds_keys/$n"; n=$((n + 1)); done

"$out/fuzz_program" fuzz/regressions/*
# A finding prints the sanitizer's report and the input in hex (so that it
# can be rebuilt from the log alone), last, where a short log still shows it.
run() {
  local target=$1; shift
  echo "== $target"
  local log="$out/$target.log" artifacts="$out/artifacts-$target/"
  rm -rf "$artifacts" && mkdir -p "$artifacts"
  if "$out/$target" "${budget[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$@" >"$log" 2>&1; then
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
run fuzz_program "${runs_program[@]}" "$out/corpus" "$out/seeds"
run fuzz_dbf "${runs_dbf[@]}" "$out/corpus_dbf" "$out/seeds_dbf"
run fuzz_ndx "${runs_ndx[@]}" "$out/corpus_ndx" "$out/seeds_ndx"
run fuzz_keys "${runs_keys[@]}" "$out/corpus_keys" "$out/seeds_keys"
