#!/usr/bin/env bash
# Builds the program-file fuzz target with clang's libFuzzer and the
# sanitizers, seeds it with the example and test programs, and runs it for
# the given number of seconds (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
ZEV_WITH_FUZZ=1 bash scripts/setup-debian.sh
out=build-fuzz
mkdir -p "$out/corpus" "$out/programs"
sources=$(find src -name "*.cpp" ! -name main.cpp | sort)
clang++ -std=c++20 -g -O1 -Isrc -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $sources fuzz/fuzz_program.cpp -o "$out/fuzz_program"
# Seeds: every program the repository holds, assembled.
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
# Inputs that once found faults run first, then the fuzzing itself.
"$out/fuzz_program" fuzz/regressions/*
"$out/fuzz_program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$out/corpus" "$out/seeds" 2>&1 | tail -n 15
