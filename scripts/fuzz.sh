#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each one briefly from the committed seeds. FUZZ_SECONDS sets the time per target
# (default 20); FUZZ_BUILD_DIR the build folder (default build-fuzz). A crash fails the script
# and leaves its input in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-20}"
targets=(ManifestFuzz BundleFuzz AssetFuzz)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DEK_BUILD_FUZZ=ON -DEK_SANITIZE=ON -DEK_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" --target "${targets[@]}"

declare -A seeds=([ManifestFuzz]=manifest [BundleFuzz]=bundle [AssetFuzz]=asset)
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus"
  cp -n "fuzz/seeds/${seeds[$target]}/"* "$corpus/" 2>/dev/null || true
  echo "== $target for ${seconds}s"
  (cd "$build" && "./bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     "fuzz-corpus/$target" 2>&1 | tail -n 12)
done
