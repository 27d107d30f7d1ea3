#!/usr/bin/env bash
# Runs the Windows platform checks and every end-to-end test against the cross-built
# .exe files under Wine. The cases run inside the test process ran in the Linux pass.
#   tests/windows/run-under-wine.sh [LINUX_BUILD_DIR]   (default: build)
# The end-to-end test binary comes from the Linux build; only the programs it starts are
# the .exe files.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
win=$(realpath build-win)

# A fresh prefix of our own, under one Wine server kept up for the thousands of short runs.
. tests/windows/wine-server.sh
rm -rf "$win/prefix"
kw_wine_start "$win/prefix"
trap kw_wine_stop EXIT

# The programs flush each file they create, and Wine does that inside its single server, so
# one slow flush stalls every program under it. Write back what the builds left first.
sync

wine "$win/platform_check.exe" "Größe"
# Wine's French words for errors hold letters beyond ASCII: they too must come as UTF-8.
LC_ALL=fr_FR.UTF-8 wine "$win/platform_check.exe"
cd "$build"
KW_RUN_PREFIX=wine KW_KEELWRIGHT="$win/keelwright.exe" KW_KEELWRIGHT_EARLY="$win/keelwright-early.exe" \
  ctest -j 2 -L e2e -E 'valgrind|InProcess' --output-on-failure
