#!/usr/bin/env bash
# Configures a build folder: configure.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >"$build.configure.log" 2>&1; then
    cat "$build.configure.log" >&2
    echo "configure: cmake failed for $build" >&2
    exit 1
fi
