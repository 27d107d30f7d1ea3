#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time over its seed corpus.
#   tests/fuzz/run.sh [SECONDS_PER_TARGET] [CORPUS_DIR]
# A target runs on one core: as many run at once as there are cores (KW_FUZZ_PARALLEL), each
# for its full time. A finding leaves its input in the corpus folder's crashes/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
corpus=$(realpath -m "${2:-build-fuzz/corpus}")
parallel=${KW_FUZZ_PARALLEL:-$(nproc)}
CXX=clang++ cmake -S . -B build-fuzz -DKW_FUZZ=ON -DKW_TESTS=OFF -DKW_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" >/dev/null
seeds=$(realpath build-fuzz/seeds)
build-fuzz/tests/fuzz/make_fuzz_seeds "$seeds"
dict=$(realpath tests/fuzz/tags.dict)
targets=(read_lwo read_obj read_gltf mod_to_lwo import generate session check)

fuzz() {
  local target=$1 status=0
  build-fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -dict="$dict" -print_final_stats=1 \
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
    echo "fuzz_$target: finding"; tail -30 "$corpus/$target.log"; status=1
  else
    echo "fuzz_$target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$corpus/$target.log" | tail -1)"
  fi
done
exit $status
