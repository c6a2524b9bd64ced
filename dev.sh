#!/usr/bin/env bash
# Developer entry point.
#   ./dev.sh test    install what is missing, build with sanitizers, run all tests
#   ./dev.sh build   install what is missing, build the release programs
#   ./dev.sh bench   release build of the benchmark programs, then run them
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
jobs=$(nproc 2>/dev/null || echo 4)

configure_and_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" "$@"
    cmake --build "$dir" -j "$jobs"
}

cmd=${1:-test}
case "$cmd" in
    setup)
        ./scripts/setup.sh
        ;;
    test)
        ./scripts/setup.sh
        configure_and_build build/test -DCMAKE_BUILD_TYPE=Debug -DSCANNER_SANITIZE=ON -DSCANNER_BENCHMARKS=OFF
        cd build/test
        ctest --output-on-failure -j "$jobs" --timeout 120
        ;;
    build)
        ./scripts/setup.sh
        configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DSCANNER_TESTS=OFF
        ;;
    bench)
        ./scripts/setup.sh
        configure_and_build build/bench -DCMAKE_BUILD_TYPE=Release -DSCANNER_TESTS=OFF -DSCANNER_BENCHMARKS=ON
        for b in build/bench/controller/acquisition/acq_stream_bench \
                 build/bench/controller/acquisition/acq_imagewrite_bench \
                 build/bench/dcp/bench/dcp_bench; do
            if [ -x "$b" ]; then
                echo "== $b"
                "$b"
            fi
        done
        ;;
    *)
        echo "usage: $0 {test|build|bench|setup}" >&2
        exit 2
        ;;
esac
