#!/usr/bin/env bash
# Lays out an installed product under a prefix, as the syslog plug-in finds it on a real machine:
#   PREFIX/install/                  installation folder: Kindlist.inf, Kindlist936.inf, Kindlist950.inf
#   PREFIX/install/PlugIn/           SysLog.so and the language libraries Uires.so, Uires936.so, Uires950.so
#   PREFIX/data/Nep.ini              data folder; [NetLanguage] Language= the language code page
#   PREFIX/registry.ini              registry stand-in: installpath and datapath of the product
# and prints the environment a caller must export (eval "$(scripts/install_layout.sh DIR)").
# SysLog.ini, the plug-in's configuration, appears beside SysLog.so on its first save.
#
# Usage: scripts/install_layout.sh PREFIX [--build BUILD_DIR] [--language CODE_PAGE]
#   --build     build folder whose bin/ holds the built files (default: the repository's build/)
#   --language  936, 950, 1252, ...; 0 (the default) follows the system code page (SL_ACP)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: scripts/install_layout.sh PREFIX [--build BUILD_DIR] [--language CODE_PAGE]"
prefix=${1:?$usage}
shift
build="$root/build"
language=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=${2:?$usage}; shift 2 ;;
    --language) language=${2:?$usage}; shift 2 ;;
    *) echo "install_layout.sh: unknown argument $1" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done

bin="$build/bin"
plugin_files=(SysLog.so Uires.so Uires936.so Uires950.so)
catalogue_files=(Kindlist.inf Kindlist936.inf Kindlist950.inf)
for file in "${plugin_files[@]}" "${catalogue_files[@]}" slreg; do
  if [ ! -e "$bin/$file" ]; then
    echo "install_layout.sh: $bin/$file is missing; build first (scripts/build.sh $build)" >&2
    exit 1
  fi
done

mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
install="$prefix/install"
data="$prefix/data"
mkdir -p "$install/PlugIn" "$data"
for file in "${plugin_files[@]}"; do cp -f "$bin/$file" "$install/PlugIn/"; done
for file in "${catalogue_files[@]}"; do cp -f "$bin/$file" "$install/"; done
printf '[NetLanguage]\nLanguage=%s\n' "$language" > "$data/Nep.ini"

export SL_REGISTRY="$prefix/registry.ini"
"$bin/slreg" set 'Software\Ostrel\Nep' installpath "$install" >/dev/null
"$bin/slreg" set 'SOFTWARE\Ostrel\Nep' datapath "$data" >/dev/null

echo "export SL_REGISTRY=$SL_REGISTRY"
