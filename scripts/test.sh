#!/usr/bin/env bash
# Builds zev with its tools and runs every test. With --sanitize the same
# tests run in a build with AddressSanitizer and UndefinedBehaviorSanitizer;
# with --unpaired in a build whose dispatch loop runs every instruction on
# its own (no fused pairs), which must give the same results.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DZEV_SANITIZE=ON)
elif [ "${1:-}" = "--unpaired" ]; then
  dir=build-unpaired
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEV_FUSED_PAIRS=OFF)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
ctest --output-on-failure -j"$(nproc)"
