#!/usr/bin/env bash
# Compile-only check with clang: configures BUILD_DIR (default build-clang/) with clang and
# clang++, warnings as errors, tests on and benchmarks off, and builds every target. This is
# where the lock annotations (platform/core/thread_annotations.h) are checked: g++ ignores them.
# Nothing is run.
# Usage: scripts/check_clang.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
dir=${1:-$root/build-clang}
# Every target, whatever the caller's environment asks of build.sh.
unset SL_BUILD_TARGETS
SL_WERROR=ON "$root/scripts/build.sh" "$dir" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSL_BUILD_TESTS=ON -DSL_BUILD_BENCH=OFF

# The analysis must be live: were the annotation macros empty under clang, the build above
# would pass without checking anything. A read of guarded state without its lock must fail.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
cat >"$probe/unguarded.cc" <<'CODE'
#include "platform/core/thread_annotations.h"
class Counter {
 public:
  int Read() { return value_; }
 private:
  core::Mutex mutex_;
  int value_ GUARDED_BY(mutex_) = 0;
};
int main() { return Counter().Read(); }
CODE
if clang++ -std=c++20 -fsyntax-only -Wthread-safety -Werror -I"$root" "$probe/unguarded.cc" \
    2>"$probe/log"; then
  echo "check_clang: an unguarded read passed the lock analysis" >&2
  exit 1
fi
if ! grep -q 'requires holding mutex' "$probe/log"; then
  echo "check_clang: the unguarded probe failed for another reason:" >&2
  cat "$probe/log" >&2
  exit 1
fi
echo "check_clang: lock analysis is live"
