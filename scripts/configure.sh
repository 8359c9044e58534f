#!/usr/bin/env bash
# Configures a build folder: configure.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# ccache may reuse what another checkout of the project compiled (paths are taken relative to the checkout) and
# caches the tests' compiles too, which use a precompiled header.
launcher=()
if command -v ccache >/dev/null; then
    cc="env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=1;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
    launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$cc" "-DCMAKE_C_COMPILER_LAUNCHER=$cc")
fi
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >"$build.configure.log" 2>&1; then
    cat "$build.configure.log" >&2
    echo "configure: cmake failed for $build" >&2
    exit 1
fi
