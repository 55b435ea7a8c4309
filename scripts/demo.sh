#!/usr/bin/env bash
# Installs what is missing, builds, and runs the most complete job there is on the embedded
# default: for now the registry stand-in's tool against a registry file of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build" -DSL_BUILD_BENCH=ON

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SL_REGISTRY="$work/registry.ini"
bin="$root/build/bin"
"$bin/slreg" set 'SOFTWARE\Ostrel\Nep' datapath "$work/data"
"$bin/slreg" set 'Software\Ostrel\Nep' installpath "$work/install"
"$bin/slreg" show 'SOFTWARE\Ostrel\Nep'
