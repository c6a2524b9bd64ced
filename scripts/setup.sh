#!/usr/bin/env bash
# Installs the Debian packages of a list that are missing: scripts/packages.txt
# by default, or the list given (scripts/packages-armhf.txt for ./dev.sh
# cross). Packages of a foreign architecture ("name:armhf") have it added to
# dpkg first.
#
# Multiarch packages must have the same version on every architecture, so
# installing the armhf libraries can upgrade their amd64 twins to the
# mirror's current point release. The script never lets apt remove a
# package: it simulates the installation first and stops if apt would
# remove anything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list=${1:-$here/packages.txt}
mapfile -t wanted < <(grep -v '^\s*#' "$list" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
mapfile -t archs < <(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u)
for a in "${archs[@]}"; do
    if [ "$a" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qx "$a"; then
        $SUDO dpkg --add-architecture "$a"
    fi
done
$SUDO apt-get update
plan=$(apt-get install -s -y --no-install-recommends "${missing[@]}")
if grep -qE '^(Remv|Purg) ' <<<"$plan"; then
    echo "apt would remove packages to install these; nothing installed:" >&2
    grep -E '^(Remv|Purg) ' <<<"$plan" >&2
    exit 1
fi
$SUDO apt-get install -y --no-install-recommends --no-remove "${missing[@]}"
