#!/usr/bin/env bash
# Runs the Windows platform checks and every end-to-end test against the cross-built
# .exe files under Wine.
#   tests/windows/run-under-wine.sh [LINUX_BUILD_DIR]   (default: build)
# The end-to-end test binary comes from the Linux build; only the programs it starts are
# the .exe files.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
win=$(realpath build-win)

# A prefix of our own, booted once and waited for. Wine's server normally exits as soon as
# its last program does, and the next start boots the prefix's services again; thousands of
# short runs then race with those boots (a start can stall or fail outright). One server,
# kept up for the whole run, removes the race.
export WINEDEBUG=-all WINEPREFIX="$win/prefix"
rm -rf "$WINEPREFIX"
wineboot --init
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT

# The programs flush each file they create, and Wine does that inside its single server, so
# one slow flush stalls every program under it. Write back what the builds left first.
sync

wine "$win/platform_check.exe"
cd "$build"
KW_RUN_PREFIX=wine KW_KEELWRIGHT="$win/keelwright.exe" KW_KEELWRIGHT_EARLY="$win/keelwright-early.exe" \
  ctest -j 2 -L e2e -E valgrind --output-on-failure
