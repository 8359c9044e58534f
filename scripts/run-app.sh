#!/usr/bin/env bash
# Builds the Plinq standalone application and starts it. Without a display it starts a virtual one (Xvfb :99).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
mkdir -p build
bash scripts/configure.sh "$root/build/app" -DPLINQ_BUILD_TESTS=OFF -DPLINQ_BUILD_BENCH=OFF
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
if ! cmake --build build/app --target Plinq_Standalone -j"$(nproc)"; then
    echo "run-app: the build failed" >&2
    exit 1
fi
app=$(find build/app -type f -name Plinq -path '*Standalone*' -perm -u+x | head -1)
if [ -z "${DISPLAY:-}" ]; then
    source scripts/xvfb.sh
    start_xvfb
fi
echo "run-app: starting $app on display $DISPLAY"
exec "$app" "$@"
