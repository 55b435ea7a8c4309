#!/usr/bin/env bash
# Checks that every C and C++ source of the project is formatted as .clang-format says.
# Usage: scripts/check_format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed: format not checked" >&2
  exit 0
fi
mapfile -t files < <(git ls-files -- '*.h' '*.cc' '*.c' '*.cpp')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
  grep -E '^[^ ].*: (error|warning):' "$report" | cut -d: -f1 | sort -u |
    sed 's/^/not formatted: /' >&2
  echo "run scripts/check_format.sh --fix" >&2
  exit 1
fi
echo "format: ${#files[@]} files checked"
