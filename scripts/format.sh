#!/usr/bin/env bash
# The project's C++ sources in the style of .clang-format.
#   scripts/format.sh           formats every tracked source in place
#   scripts/format.sh --check   changes nothing; lists the files it would
#                               change and fails when there are any
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [ "${1:-}" = "--check" ]; then
    mapfile -t bad < <(printf '%s\0' "${files[@]}" |
        xargs -0 -P "$(nproc)" -n 1 sh -c 'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' _)
    if [ ${#bad[@]} -gt 0 ]; then
        echo "not formatted (scripts/format.sh formats them):" >&2
        printf '  %s\n' "${bad[@]}" >&2
        exit 1
    fi
    echo "format check: ${#files[@]} files formatted"
else
    printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 20 clang-format -i
fi
