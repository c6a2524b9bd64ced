#!/usr/bin/env bash
# Fuzzes the property protocol's packet parser and exchange engine.
#   scripts/fuzz.sh [seconds]     (default 600)
# Configures a clang build with libFuzzer, ASan and UBSan in build-fuzz, runs
# the fuzzer over the seed corpus (dcp/fuzz/corpus) and a working corpus in
# build-fuzz/corpus; a finding is written to build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
secs=${1:-600}
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSCANNER_SANITIZE=ON -DSCANNER_TESTS=OFF -DSCANNER_BENCHMARKS=OFF \
    -DSCANNER_DIRS="dcp" -DDCP_FUZZ=ON >/dev/null
cmake --build "$dir" --target dcp_fuzz -j "$(nproc 2>/dev/null || echo 4)"
mkdir -p "$dir/corpus" "$dir/artifacts"
exec "$dir/dcp/fuzz/dcp_fuzz" -max_total_time="$secs" -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" -max_len=140000 \
    "$dir/corpus" dcp/fuzz/corpus
