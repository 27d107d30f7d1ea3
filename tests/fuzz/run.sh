#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time over its seed corpus.
#   tests/fuzz/run.sh [SECONDS_PER_TARGET] [CORPUS_DIR] [BUILD_DIR]
# BUILD_DIR (default build-fuzz) is configured here unless it is already a fuzz build: CI
# builds the targets in its sanitizer build, with the tests.
# A target runs on one core: as many run at once as there are cores (KW_FUZZ_PARALLEL), each
# for its full time. A finding leaves its input in the corpus folder's crashes/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=${3:-build-fuzz}
corpus=$(realpath -m "${2:-$build/corpus}")
parallel=${KW_FUZZ_PARALLEL:-$(nproc)}
if ! grep -qs '^KW_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  CXX=clang++ cmake -S . -B "$build" -DKW_FUZZ=ON -DKW_TESTS=OFF -DKW_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
targets=(read_lwo read_obj read_gltf read_image mod_to_lwo import generate session check tags)
cmake --build "$build" -j "$(nproc)" --target make_fuzz_seeds "${targets[@]/#/fuzz_}" >/dev/null
seeds=$(realpath -m "$build/seeds")
"$build/tests/fuzz/make_fuzz_seeds" "$seeds"
dict=$(realpath tests/fuzz/tags.dict)
gltf_dict=$(realpath tests/fuzz/gltf.dict)

fuzz() {
  local target=$1 status=0 options=(-dict="$dict")
  # The glTF target takes inputs up to 64 KB, where deep nesting and many nodes show (its
  # seeds alone would keep it to a few KB), and glTF's own words.
  if [ "$target" = read_gltf ]; then options=(-dict="$gltf_dict" -max_len=65536); fi
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" "${options[@]}" -print_final_stats=1 \
    -artifact_prefix="$corpus/crashes/$target-" "$corpus/$target" "$seeds/$target" \
    > "$corpus/$target.log" 2>&1 || status=$?
  echo "$status" > "$corpus/$target.status"
}

mkdir -p "$corpus/crashes"
for target in "${targets[@]}"; do
  mkdir -p "$corpus/$target"
  rm -f "$corpus/$target.status"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  fuzz "$target" &
done
wait

status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$corpus/$target.status" 2>/dev/null)" != 0 ]; then
    # What the harness said before it stopped (check's lines, the failed condition), then
    # the fuzzer's report.
    echo "fuzz_$target: finding"; grep -E '^(check failed|.*: byte [0-9]+: )' "$corpus/$target.log" | tail -20
    tail -30 "$corpus/$target.log"; status=1
  else
    echo "fuzz_$target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$corpus/$target.log" | tail -1)"
  fi
done
exit $status
