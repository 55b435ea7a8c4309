#!/usr/bin/env bash
# Makes the README's screenshots: runs the GUI tests under a virtual X server (so that the windows
# are drawn by the real platform plug-in, with the installed CJK font) and keeps the pictures they
# save.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build; the GUI tests must be built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/screenshots"
for tool in xvfb-run xauth; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/deps.sh)" >&2; exit 1; }
done
tests=(qt_wizard_test qt_vcl_form_test client_gui_test)
for test in "${tests[@]}"; do
  [ -x "$build/bin/$test" ] || { echo "screenshots: $build/bin/$test is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
for test in "${tests[@]}"; do
  # The client's test that leaves the log query with rows (it starts the application server).
  filter=()
  [ "$test" = client_gui_test ] && filter=(--gtest_filter='*TheLogQueryIsSearchedThroughItsWidgets')
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/$test" "${filter[@]}" \
    >"$test.log" 2>&1 ||
    { cat "$test.log" >&2; echo "screenshots: $test failed" >&2; exit 1; }
done
for picture in qt_wizard_page1 qt_wizard_finish qt_vcl_form_sorted client_log_query; do
  cp "$picture.png" "$out/$picture.png"
  echo "$out/$picture.png"
done
