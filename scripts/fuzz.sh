#!/usr/bin/env bash
# Fuzzes the property protocol with clang and libFuzzer.
#   scripts/fuzz.sh [seconds] [target]     (default 600 s, dcp_fuzz)
# Targets: dcp_fuzz (packet parser and exchange engine of the protocol
# library) and dezureva_fuzz (the controller's property server: serving pass,
# device side of the protocol and table engine on the controller's table).
# Configures a clang build with libFuzzer, ASan and UBSan in build-fuzz, runs
# the fuzzer over the target's seed corpus and a working corpus in
# build-fuzz/corpus-<target>; a finding is written to build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
secs=${1:-600}
target=${2:-dcp_fuzz}
dir=build-fuzz
case "$target" in
    dcp_fuzz)
        dirs="dcp"
        binary="$dir/dcp/fuzz/dcp_fuzz"
        seeds=dcp/fuzz/corpus
        ;;
    dezureva_fuzz)
        dirs="tools;alarms;dcp;controller"
        binary="$dir/dcp/devices/dezureva/fuzz/dezureva_fuzz"
        seeds=dcp/devices/dezureva/fuzz/corpus
        ;;
    *)
        echo "unknown fuzz target: $target (dcp_fuzz or dezureva_fuzz)" >&2
        exit 2
        ;;
esac
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSCANNER_SANITIZE=ON -DSCANNER_TESTS=OFF -DSCANNER_BENCHMARKS=OFF \
    -DSCANNER_DIRS="$dirs" -DDCP_FUZZ=ON >/dev/null
cmake --build "$dir" --target "$target" -j "$(nproc 2>/dev/null || echo 4)"
mkdir -p "$dir/corpus-$target" "$dir/artifacts"
exec "$binary" -max_total_time="$secs" -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" -max_len=300000 \
    "$dir/corpus-$target" "$seeds"
