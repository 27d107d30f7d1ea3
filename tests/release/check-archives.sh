#!/usr/bin/env bash
# Checks the archives that `make dist` leaves, as a user meets them:
#   tests/release/check-archives.sh [DIST_DIR]   (default: dist)
# The Linux archive unpacks to an install tree whose programs run and whose manual page
# renders without a warning; the Windows archive holds both programs, which run under Wine,
# and its text files have CRLF line ends. Both carry the list of changes, with an entry for
# the version they are.
set -euo pipefail
cd "$(dirname "$0")/../.."
dist=$(realpath "${1:-dist}")
work=$(mktemp -d)
. tests/windows/wine-server.sh
trap 'kw_wine_stop; rm -rf "$work"' EXIT

fail() { echo "check-archives: $*" >&2; exit 1; }

# The one archive of a kind, and the version its name carries.
only() {
  local found=("$dist"/$1)
  [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || fail "expected one $1 in $dist, found: ${found[*]}"
  echo "${found[0]}"
}
tgz=$(only 'keelwright-*-linux-x86_64.tar.gz')
zip=$(only 'keelwright-*-windows-x64.zip')
version=$(basename "$tgz" | sed 's/^keelwright-\(.*\)-linux-x86_64\.tar\.gz$/\1/')
[ "$(basename "$zip")" = "keelwright-$version-windows-x64.zip" ] || fail "$zip: not version $version"

has() { for f in "${@:2}"; do [ -f "$1/$f" ] || fail "$(basename "$1") lacks $f"; done; }

# A menu program started with no input shows its menu and ends with status 1.
showsMenu() {
  local out status=0
  out=$("$@" </dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "$*: exit status $status at the end of input, not 1"
  [ "$(printf '%s\n' "$out" | head -n 1 | tr -d '\r')" = "Choose one: " ] || fail "$*: no menu: $out"
}

echo "== $(basename "$tgz")"
tar -xzf "$tgz" -C "$work"
linux="$work/keelwright-$version-linux-x86_64"
has "$linux" bin/keelwright bin/keelwright-early share/man/man1/keelwright.1 \
  share/doc/keelwright/README.md share/doc/keelwright/CHANGELOG.md \
  share/doc/keelwright/docs/bad-input.md share/doc/keelwright/docs/ship.svg \
  share/doc/keelwright/examples/ship.lwo
showsMenu "$linux/bin/keelwright"
showsMenu "$linux/bin/keelwright-early"
docs="$linux/share/doc/keelwright"
grep -qx "## $version" "$docs/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"
# A user who unpacked the archive reads first how to use what it holds, then how to build.
first=$(grep -m 1 '^## ' "$docs/README.md")
[ "$first" = "## From the download" ] || fail "README.md begins with '$first', not '## From the download'"

page="$linux/share/man/man1/keelwright.1"
MANWIDTH=80 man -l --warnings=w "$page" >"$work/page.txt" 2>"$work/man.err"
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
grep -q '^COMMANDS' "$work/page.txt" || fail "man -l rendered no COMMANDS section"
lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc lint: $lint"
[ -z "$lint" ] || fail "mandoc lint: $lint"

echo "== $(basename "$zip")"
cmake -E chdir "$work" cmake -E tar xf "$zip"
windows="$work/keelwright-$version-windows-x64"
has "$windows" keelwright.exe keelwright-early.exe README.txt CHANGELOG.txt MANUAL.txt ship.lwo
for text in README.txt CHANGELOG.txt MANUAL.txt; do
  bare=$(grep -c -v $'\r$' "$windows/$text" || true)
  [ "$bare" -eq 0 ] || fail "$text: $bare lines without CRLF"
done
grep -q $'^COMMANDS\r$' "$windows/MANUAL.txt" || fail "MANUAL.txt: no COMMANDS section"
grep -qx "## $version"$'\r' "$windows/CHANGELOG.txt" || fail "CHANGELOG.txt has no entry for $version"

# The prefix of the Windows tests, booted again if they left one, made if not.
kw_wine_start "$(realpath -m build-win/prefix)"
showsMenu wine "$windows/keelwright.exe"
showsMenu wine "$windows/keelwright-early.exe"
addon=$(only 'keelwright_ship-*.zip')
[ "$(basename "$addon")" = "keelwright_ship-$version.zip" ] || fail "$addon: not version $version"
echo "== $(basename "$addon")"
mkdir "$work/addon"
cmake -E chdir "$work/addon" cmake -E tar xf "$addon"
has "$work/addon/keelwright_ship" __init__.py blender_manifest.toml program.py importer.py \
  exporter.py bin/linux-x86_64/keelwright bin/windows-x64/keelwright.exe
grep -qx "version = \"$version\"" "$work/addon/keelwright_ship/blender_manifest.toml" ||
  fail "the add-on's manifest is not version $version"
[ "$("$work/addon/keelwright_ship/bin/linux-x86_64/keelwright" --version)" = \
  "$("$linux/bin/keelwright" --version)" ] || fail "the add-on's program is not the archive's"
echo "the archives and the add-on hold what they should, version $version"
