#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# Usage: scripts/test.sh [--sanitize address,undefined|thread] [ctest arguments...]
# Builds every target of the configuration; the ctest arguments choose what runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

sanitize=""
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=${2:?--sanitize needs a value}
  shift 2
fi
if [ -n "$sanitize" ]; then
  dir="$root/build-${sanitize//,/-}"
  # Every target unless SL_BUILD_TARGETS names some (CI builds only sl_concurrency_tests under
  # ThreadSanitizer, the tests it runs there with -L concurrency).
  "$root/scripts/build.sh" "$dir" -DSL_SANITIZE="$sanitize" -DSL_BUILD_BENCH=OFF
else
  dir="$root/build"
  "$root/scripts/build.sh" "$dir" -DSL_BUILD_BENCH=ON
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
cd "$dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
