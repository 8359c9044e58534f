#!/usr/bin/env bash
# Builds Plinq and runs every test (CTest over GoogleTest). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=$(nproc)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
mkdir -p build

bash scripts/configure.sh "$root/build/test"
if ! cmake --build build/test -j"$jobs"; then
    echo "test: the build failed" >&2
    exit 1
fi
( cd build/test && ctest --output-on-failure -j"$jobs" --timeout 600 )
