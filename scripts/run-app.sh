#!/usr/bin/env bash
# Builds the Plinq standalone application and starts it. Without a display it starts a virtual one (Xvfb :99)
# and writes a screenshot of the window to build/app/window.png once the window is shown.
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
    echo "run-app: there is no display: the app runs on the virtual display $DISPLAY (Xvfb), unseen"
    shot="$root/build/app/window.png"
    rm -f "$shot"
    # In the background: wait for the window, then for its first paint (more than a few colours), then save it.
    (
        set +e +o pipefail
        for _ in $(seq 600); do
            window=$(xdotool search --onlyvisible --name '^Plinq$' 2>/dev/null | head -1)
            if [ -n "$window" ] && import -window "$window" "$shot.tmp.png" 2>/dev/null \
                && [ "$(identify -format %k "$shot.tmp.png" 2>/dev/null || echo 0)" -gt 1000 ]; then
                mv "$shot.tmp.png" "$shot"
                echo "run-app: wrote a screenshot of the window to $shot"
                exit 0
            fi
            sleep 0.1
        done
        rm -f "$shot.tmp.png"
        echo "run-app: the window did not appear; no screenshot" >&2
    ) &
fi
echo "run-app: starting $app on display $DISPLAY"
exec "$app" "$@"
