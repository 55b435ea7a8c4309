#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/ and runs one for a while on a scratch copy of its corpus; new inputs it finds stay
# in build-fuzz/corpus-TARGET, crashes in build-fuzz/ (add them to the corpus once fixed).
# Usage: fuzz/run.sh [TARGET [SECONDS [libFuzzer options...]]]   (default: packet_fuzz 120)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-packet_fuzz}
seconds=${2:-120}
shift $(( $# > 2 ? 2 : $# ))
command -v clang++ >/dev/null || { echo "clang++ is needed (apt-get install clang)"; exit 2; }
CC=clang CXX=clang++ SL_BUILD_TARGETS="$target" "$root/scripts/build.sh" "$root/build-fuzz" \
  -DSL_BUILD_FUZZ=ON -DSL_BUILD_TESTS=OFF -DSL_SANITIZE=address,undefined
corpus="$root/build-fuzz/corpus-$target"
mkdir -p "$corpus"
cp -n "$root/fuzz/corpus/${target%_fuzz}/"* "$corpus/" 2>/dev/null || true
cd "$root/build-fuzz"
"./bin/$target" "$corpus" -max_total_time="$seconds" -print_final_stats=1 "$@"
