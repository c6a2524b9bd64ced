#!/usr/bin/env bash
# Developer entry point.
#   ./dev.sh test    install what is missing, check the sources' format, build
#                    with sanitizers, run all tests
#   ./dev.sh test release   the same tests in a Release build (build/release-test)
#   ./dev.sh build   install what is missing, build the release programs
#   ./dev.sh bench   release build of the benchmark programs, then run them
#   ./dev.sh tsan    build with ThreadSanitizer and run all tests
#   ./dev.sh tsan threaded   the same for the tests of the threaded modules only
#   ./dev.sh fuzz    clang build of the fuzz programs (the code under test with
#                    libFuzzer's coverage) in build/fuzz, then a bounded run
#                    of each over its corpus (FUZZ_SECONDS each, default 120);
#                    ends with one line per target: runs, edges, features,
#                    corpus
#   ./dev.sh demo    release build, then the Pemo vroctrl on the simulated
#                    scanner in a fresh SCANNER_ROOT (TCP port 2006, or
#                    SCANNER_DCP_PORT) and one full scan made on the touch
#                    screen by lantgui_demo, offscreen at 800x480; lists the
#                    images on the card and the pictures of the screens
#   ./dev.sh demo --vnc   the same on Qt's vnc platform (127.0.0.1:5900),
#                    slowly enough to watch with a VNC viewer
#   ./dev.sh pictures  the demo, then five of its screens into docs/pictures
#                    (the README's strip)
#   ./dev.sh cross   the board's build: installs the armhf cross tool chain
#                    and libraries (scripts/packages-armhf.txt), builds the
#                    build-time tools natively (build/cross-host), every
#                    program and test for armhf in build/cross (Release,
#                    cmake/armhf-linux-gnueabihf.cmake), then runs the tests
#                    under qemu-arm-static: tools, alarms, protocol,
#                    controller and the user interface's (but those that
#                    start programs through QProcess, which the emulator
#                    cannot: CROSS_EXCLUDE, see docs/development.md)
#   ./dev.sh cross core   the same for the tools, alarms, protocol and
#                    controller only (their targets and tests)
#   ./dev.sh cross bench  the cross-build's stream and protocol benchmarks,
#                    once, under the emulator
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
# JOBS limits the build on a shared machine.
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}

# ccache, where installed, lets several checkouts of the tree share what
# they compiled (paths below the checkout count as relative).
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure_and_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" "${launcher[@]}" "$@"
    cmake --build "$dir" -j "$jobs"
}

# "<file>: <width> x <height>, <depth>-bit <kind>, <bytes> bytes" from the
# PNG header.
describe_png() {
    local f=$1
    local -a b
    b=($(od -An -v -tu1 -N26 "$f"))
    if [ "${#b[@]}" -lt 26 ] || [ "${b[1]}" != 80 ] || [ "${b[2]}" != 78 ] || [ "${b[3]}" != 71 ]; then
        echo "$f: not a PNG file"
        return 1
    fi
    local w=$(( (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19] ))
    local h=$(( (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23] ))
    local kind=colour
    [ "${b[25]}" = 0 ] && kind=grey
    echo "$f: $w x $h, ${b[24]}-bit $kind, $(stat -c %s "$f") bytes"
}

cmd=${1:-test}
case "$cmd" in
    setup)
        ./scripts/setup.sh
        ;;
    test)
        ./scripts/setup.sh
        case "${2:-}" in
            "")
                # Every source in the style of .clang-format (scripts/format.sh
                # formats them).
                ./scripts/format.sh --check
                configure_and_build build/test -DCMAKE_BUILD_TYPE=Debug -DSCANNER_SANITIZE=ON -DSCANNER_BENCHMARKS=OFF
                cd build/test
                ;;
            release)
                # The same suite built as the programs ship: optimised, no
                # sanitizers (some races and timings show only at full speed).
                configure_and_build build/release-test -DCMAKE_BUILD_TYPE=Release -DSCANNER_BENCHMARKS=OFF
                cd build/release-test
                ;;
            *) echo "usage: $0 test [release]" >&2; exit 2 ;;
        esac
        ctest --output-on-failure -j "$jobs" --timeout 120
        ;;
    build)
        ./scripts/setup.sh
        configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DSCANNER_TESTS=OFF
        ;;
    tsan)
        # ./dev.sh tsan threaded: only the tests of the threaded modules (the
        # controller, the protocol and the user interface's connectors), as
        # CI runs them.
        targets=()
        labels=()
        case "${2:-}" in
            "") ;;
            threaded)
                targets=(--target tests_controller tests_dcp tests_gui_components)
                labels=(-L '^(controller|dcp|gui/components)(/|$)')
                ;;
            *) echo "usage: $0 tsan [threaded]" >&2; exit 2 ;;
        esac
        ./scripts/setup.sh
        # (The empty flags clear those an older dev.sh left in the cache.)
        cmake -S . -B build/tsan "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DSCANNER_SANITIZE=OFF -DSCANNER_TSAN=ON \
            -DSCANNER_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS= -DCMAKE_EXE_LINKER_FLAGS=
        cmake --build build/tsan -j "$jobs" "${targets[@]}"
        # Every process of the tests (the programs they start too) writes its
        # reports to a file of its own there.
        rm -rf build/tsan/tsan-reports
        mkdir -p build/tsan/tsan-reports
        cd build/tsan
        status=0
        ctest --output-on-failure -j "$jobs" --timeout 300 "${labels[@]}" || status=$?
        if [ -n "$(ls tsan-reports)" ]; then
            for f in tsan-reports/*; do
                echo "== $f"
                cat "$f"
            done
            echo "ThreadSanitizer reports: $(grep -h '^WARNING: ThreadSanitizer' tsan-reports/* | sort | uniq -c)" >&2
            status=1
        fi
        exit "$status"
        ;;
    fuzz)
        ./scripts/setup.sh
        FUZZ_BUILD=build/fuzz JOBS="$jobs" ./scripts/fuzz.sh "${FUZZ_SECONDS:-120}" all
        ;;
    bench)
        ./scripts/setup.sh
        configure_and_build build/bench -DCMAKE_BUILD_TYPE=Release -DSCANNER_TESTS=OFF -DSCANNER_BENCHMARKS=ON
        # The user interface's benchmarks paint without a display.
        export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
        # The protocol and the property database run twice: on any CPU and
        # on one, as on the board.
        # Every benchmark prints its own lines; the rows it marks "TABLE|"
        # (what, figure, baseline, ratio, target, met) are gathered into one
        # table at the end.
        rows=$(mktemp)
        trap 'rm -f "$rows" "$rows.out"' EXIT
        for b in build/bench/controller/acquisition/acq_stream_bench \
                 build/bench/controller/acquisition/acq_imagewrite_bench \
                 build/bench/controller/pemo/vroctrl_bench \
                 "build/bench/controller/pemo/vroctrl_bench onecpu" \
                 build/bench/controller/pemo/costlyget_bench \
                 build/bench/controller/pemo/platememory_bench \
                 build/bench/dcp/bench/dcp_bench \
                 "build/bench/dcp/bench/dcp_bench onecpu" \
                 build/bench/dcp/devices/dezureva/dezureva_bench \
                 build/bench/gui/screens/screenswitch_bench \
                 build/bench/gui/screens/valuescreens_bench \
                 build/bench/gui/screens/eventscreen_bench \
                 build/bench/gui/screens/keyboardscreen_bench \
                 build/bench/gui/widgets/PageScrollWidget/scrolllist_bench \
                 build/bench/gui/widgets/plot_bench \
                 build/bench/gui/widgets/scanpreview_bench \
                 build/bench/gui/components/propertydb_bench \
                 "build/bench/gui/components/propertydb_bench onecpu" \
                 build/bench/gui/components/checkmemory_bench \
                 build/bench/gui/applications/orvalo2/getfile_bench \
                 build/bench/gui/applications/orvalo2/imageeditor_bench; do
            if [ -x "${b%% *}" ]; then
                echo "== $b"
                status=0
                $b > "$rows.out" || status=$?
                grep -v '^TABLE|' "$rows.out" || true
                grep '^TABLE|' "$rows.out" >> "$rows" || true
                if [ "$status" -ne 0 ]; then
                    echo "TABLE|${b##*/}|exit code $status|||||" >> "$rows"
                fi
            fi
        done
        echo
        echo "== one table: figure, honest baseline, ratio, target (medians of interleaved runs in one run)"
        grep '^TABLE|' "$rows" | awk -F'|' '
            { for (i = 2; i <= 7; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } }
            END {
                split("what|figure|baseline|ratio|target|met", head, "|")
                for (i = 2; i <= 7; i++) if (length(head[i - 1]) > w[i]) w[i] = length(head[i - 1])
                line = ""; for (i = 2; i <= 7; i++) line = line sprintf("| %-*s ", w[i], head[i - 1]); print line "|"
                line = ""; for (i = 2; i <= 7; i++) { d = ""; for (k = 0; k < w[i]; k++) d = d "-"; line = line "|-" d "-" } print line "|"
                for (r = 1; r <= NR; r++) {
                    line = ""; for (i = 2; i <= 7; i++) line = line sprintf("| %-*s ", w[i], cell[r, i]); print line "|"
                }
            }'
        ;;
    demo)
        vnc=0
        case "${2:-}" in
            "") ;;
            --vnc) vnc=1 ;;
            *) echo "usage: $0 demo [--vnc]" >&2; exit 2 ;;
        esac
        ./scripts/setup.sh
        configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DSCANNER_TESTS=OFF
        root=$(mktemp -d "${TMPDIR:-/tmp}/lantgui-demo.XXXXXX")
        port=${SCANNER_DCP_PORT:-2006}
        # The controller's root is $root; lantgui has its own below it (its
        # copies of the card's images must not land on the controller's).
        mkdir -p "$root/opt" "$root/screens" "$root/lantgui/opt/log"
        # The Pemo's settings with one simulated plate and no service console.
        sed -e 's/^PlateCount=.*/PlateCount=1/' controller/pemo/files/device.ini >"$root/opt/device.ini"
        printf '\n[Console]\nPort=0\n' >>"$root/opt/device.ini"
        # The application folder: the controller on that port, the Pemo's
        # layout (one slot, the image browser in "single" mode), the HTTP
        # settings page on a free port the system picks (8080 may be taken,
        # as 2006 may).
        cp -r build/release/gui/applications/orvalo2/app "$root/app"
        printf '[UI]\nappname=PemoView\n[config]\nfirmware_url=tcp://127.0.0.1:%s\nhttpmonitor_port=0\n' "$port" \
            >"$root/app/app_user.ini"
        echo "== Pemo vroctrl -sim with SCANNER_ROOT=$root, property server on TCP port $port"
        (cd "$root" && SCANNER_ROOT="$root" SCANNER_DCP_PORT="$port" \
            exec "$OLDPWD/build/release/controller/pemo/vroctrl" -sim </dev/null >"$root/vroctrl.out" 2>&1) &
        ctrl=$!
        trap 'kill "$ctrl" 2>/dev/null; wait "$ctrl" 2>/dev/null' EXIT
        platform=(-platform offscreen)
        pace=()
        if [ "$vnc" = 1 ]; then
            platform=(-platform vnc:size=800x480:port=5900)
            pace=(LANTGUI_DEMO_FIRST_TAP=10000 LANTGUI_DEMO_TAP_PAUSE=1000)
            echo "== lantgui_demo on VNC port 5900: vncviewer 127.0.0.1:5900 (the first tap comes after 10 s)"
        else
            echo "== lantgui_demo offscreen at 800x480: a full scan from the home screen"
        fi
        demo=0
        (cd "$root" && env SCANNER_ROOT="$root/lantgui" LANTGUI_DEMO_SCREENS="$root/screens" \
            TSLIB_TSDEVICE="$root/lantgui/no-touch-device" "${pace[@]}" \
            timeout 600 "$OLDPWD/build/release/gui/applications/orvalo2/lantgui_demo" "${platform[@]}" \
            -appini="$root/app") || demo=$?
        kill "$ctrl" 2>/dev/null; wait "$ctrl" 2>/dev/null || true
        trap - EXIT
        if [ "$demo" != 0 ]; then
            echo "the demo failed ($demo); the controller's output is in $root/vroctrl.out, the logs in" \
                "$root/opt/log and $root/lantgui/opt/log" >&2
        fi
        echo "== PNG files on the card"
        mapfile -t pngs < <(find "$root/mnt/card" -name 'KF*.png' | sort)
        for f in "${pngs[@]}"; do
            describe_png "$f"
        done
        echo "== Pictures of the screens"
        for f in "$root"/screens/*.png; do
            if [ -e "$f" ]; then
                describe_png "$f"
            fi
        done
        if [ "${#pngs[@]}" -eq 0 ]; then
            echo "no image written" >&2
            exit 1
        fi
        if [ "$demo" != 0 ]; then
            exit 1
        fi
        if [ -n "${DEMO_PICTURES:-}" ]; then
            mkdir -p "$DEMO_PICTURES"
            for shot in 02-home 03-patient 14-live 16-editor 19-browser; do
                cp "$root/screens/$shot.png" "$DEMO_PICTURES/${shot#*-}.png"
            done
            echo "== the README's pictures are in $DEMO_PICTURES"
        fi
        ;;
    pictures)
        DEMO_PICTURES="$PWD/docs/pictures" "$0" demo
        ;;
    cross)
        what=${2:-all}
        case "$what" in
            all | core | bench) ;;
            *) echo "usage: $0 cross [core|bench]" >&2; exit 2 ;;
        esac
        ./scripts/setup.sh
        ./scripts/setup.sh scripts/packages-armhf.txt
        # The tools that run during the build (makepictures, vrosign), native.
        configure_and_build_targets() {
            local dir=$1; shift
            local -a targets=()
            while [ "$1" != -- ]; do targets+=(--target "$1"); shift; done
            shift
            cmake -S . -B "$dir" "${launcher[@]}" "$@"
            cmake --build "$dir" -j "$jobs" "${targets[@]}"
        }
        configure_and_build_targets build/cross-host makepictures vrosign -- \
            -DCMAKE_BUILD_TYPE=Release -DSCANNER_TESTS=OFF -DSCANNER_BENCHMARKS=OFF
        cross=(-DCMAKE_TOOLCHAIN_FILE=cmake/armhf-linux-gnueabihf.cmake -DCMAKE_BUILD_TYPE=Release
            -DSCANNER_HOST_TOOLS="$PWD/build/cross-host" -DSCANNER_BENCHMARKS=ON)
        case "$what" in
            all)
                configure_and_build build/cross "${cross[@]}"
                labels=()
                ;;
            core)
                configure_and_build_targets build/cross tests_tools tests_alarms tests_dcp tests_controller \
                    vroctrl_pemo vroctrl_tarsel pemoscan vrodemo vrosign vroconsolepass -- "${cross[@]}"
                labels=(-L '^(tools|alarms|dcp|controller)(/|$)')
                ;;
            bench)
                configure_and_build_targets build/cross acq_stream_bench dcp_bench -- "${cross[@]}"
                qemu=$(command -v qemu-arm-static)
                for b in build/cross/controller/acquisition/acq_stream_bench build/cross/dcp/bench/dcp_bench; do
                    echo "== $b (armhf on $qemu: an emulator, not the board)"
                    "$qemu" "$b"
                done
                exit 0
                ;;
        esac
        cd build/cross
        # The user interface's tests that start a program through QProcess
        # (lantgui_testprog, the memory probe, curl, the report's
        # converters) cannot run on the emulator: qemu-arm-static 7.2 refuses
        # the clone(CLONE_PIDFD) of Qt 6.4's QProcess ("fork failure:
        # Invalid argument"). CROSS_EXCLUDE= runs them too.
        qprocess='^((Sizes|Runs|ScreenTypes|SizesAndLanguages|Small)/)?(AccessProgramTest|CheckMemory|DemoTest'
        qprocess+='|EventsProgramTest|HomeTest_480x272|HomeTest_800x480|ImageEditorProgramTest|KeyboardProgramTest'
        qprocess+='|MenuProgramTest|ModeListProgramTest|ObjectFilterProgramTest|ProgramTest|FullScanFromHomeTest'
        qprocess+='|OscilloscopeProgramTest|QuickScanFromHomeTest|QuickScanProgramTest|CardWalkTest|DemoStartTest'
        qprocess+='|StartScreenTest|WalkTest|SelfTestProgramTest|ServiceProgramTest|PcJobsTest'
        qprocess+='|ServiceChecksProgramTest|TapWalkTest|HttpPageProgramTest|StartTest)\.'
        qprocess+='|^NetworkConnectorTest\.CurlReads'
        qprocess+='|^ReportTest\.(APdfFile|PostScriptToAPrinterOnLoopback|ASecondReportWhileOneIsUnderWayIsRefused)$'
        exclude=${CROSS_EXCLUDE-$qprocess}
        ctest --output-on-failure -j "$jobs" --timeout 600 "${labels[@]}" ${exclude:+-E "$exclude"}
        ;;
    *)
        echo "usage: $0 {test|demo [--vnc]|pictures|build|bench|tsan [threaded]|fuzz|cross [core|bench]|setup}" >&2
        exit 2
        ;;
esac
