#!/usr/bin/env bash
# Builds and runs every benchmark (Google Benchmark). The counter xRealTime is the multiple of real time
# (seconds of audio rendered per second of CPU). Extra arguments go to the benchmark binary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
mkdir -p build
bash scripts/configure.sh "$root/build/test"
cmake --build build/test -j"$(nproc)" --target PlinqBench
exec build/test/bench/PlinqBench "$@"
