#!/usr/bin/env bash
# Fuzzes the property protocol with clang and libFuzzer.
#   scripts/fuzz.sh [seconds] [target]     (default 600 s, dcp_fuzz)
# Targets: dcp_fuzz (packet parser and exchange engine of the protocol
# library), dezureva_fuzz (the controller's property server: serving pass,
# device side of the protocol and table engine on the controller's table),
# or "all" for each of them in turn for the seconds given.
# Configures a clang build with libFuzzer, ASan and UBSan in build-fuzz (or
# FUZZ_BUILD): the fuzz programs link copies of the code under test compiled
# with libFuzzer's coverage instrumentation. Each target runs over its seed
# corpus and a working corpus in <build>/corpus-<target>; a finding is
# written to <build>/artifacts/. At the end one line per target tells how far
# it got: "fuzz <target>: <runs> runs, <edges> edges, <features> features,
# corpus <units>".
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
secs=${1:-600}
target=${2:-dcp_fuzz}
dir=${FUZZ_BUILD:-build-fuzz}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
case "$target" in
    all) targets=(dcp_fuzz dezureva_fuzz) ;;
    dcp_fuzz | dezureva_fuzz) targets=("$target") ;;
    *)
        echo "unknown fuzz target: $target (dcp_fuzz, dezureva_fuzz or all)" >&2
        exit 2
        ;;
esac
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$dir" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSCANNER_SANITIZE=ON -DSCANNER_TESTS=OFF -DSCANNER_BENCHMARKS=OFF \
    -DSCANNER_DIRS="tools;alarms;dcp;controller" >/dev/null
cmake --build "$dir" --target "${targets[@]}" -j "$jobs"
mkdir -p "$dir/artifacts"
summary=()
status=0
for t in "${targets[@]}"; do
    case "$t" in
        dcp_fuzz)
            binary="$dir/dcp/fuzz/dcp_fuzz"
            seeds=dcp/fuzz/corpus
            ;;
        dezureva_fuzz)
            binary="$dir/dcp/devices/dezureva/fuzz/dezureva_fuzz"
            seeds=dcp/devices/dezureva/fuzz/corpus
            ;;
    esac
    mkdir -p "$dir/corpus-$t"
    log="$dir/fuzz-$t.log"
    echo "== $t for $secs s (log in $log)"
    rc=0
    "$binary" -max_total_time="$secs" -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/" -max_len=300000 \
        "$dir/corpus-$t" "$seeds" >"$log" 2>&1 || rc=$?
    tail -n 20 "$log"
    # The last status line of libFuzzer: "#<runs> <event> cov: <edges> ft:
    # <features> corp: <units>/<size> ...".
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
    edges=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
    features=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
    units=$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<<"$last")
    summary+=("fuzz $t: ${runs:-?} runs, ${edges:-?} edges, ${features:-?} features, corpus ${units:-?}$([ "$rc" = 0 ] || echo ", exit $rc")")
    [ "$rc" = 0 ] || status=$rc
done
printf '%s\n' "${summary[@]}"
exit "$status"
