#!/usr/bin/env bash
# Builds the Plinq standalone application and starts it. Without a display it starts a virtual one (Xvfb :99)
# and writes a screenshot of the window to build/app/window.png once the window is at rest with its waveform
# previews shown.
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
    # The pointer waits in the screen's far corner, off the window, so that no hover shows in the picture.
    if read -r width height < <(xdotool getdisplaygeometry 2>/dev/null); then
        xdotool mousemove $((width - 1)) $((height - 1)) 2>/dev/null || true
    fi
    shot="$root/build/app/window.png"
    rm -f "$shot"
    app_pid=$$ # the app takes this shell's place (exec below)
    # In the background: once the window is at rest with its previews shown, save it.
    (
        set +e +o pipefail
        # How many times the app's message thread has woken from waiting: once for each turn of its event
        # loop, a hundred times a second or more while its window is shown.
        turns() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$app_pid/task/$app_pid/status" 2>/dev/null; }
        # The preview render threads, each with how often it has gone to sleep; fails while one of them is
        # rendering or has a render waiting for it (runnable), so an idle thread's count says no render
        # finished between two looks.
        previews() {
            local task state
            for task in /proc/"$app_pid"/task/*; do
                [ "$(cat "$task/comm" 2>/dev/null)" = Preview ] || continue
                state=$(awk '/^State:/ { print $2 }' "$task/status" 2>/dev/null)
                [ "$state" = S ] || return 1
                echo "${task##*/}:$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "$task/status")"
            done
        }
        a=$(mktemp --suffix=.ppm) b=$(mktemp --suffix=.ppm)
        trap 'rm -f "$a" "$b" "$shot.tmp.png"' EXIT
        # At rest: two equal pictures of the painted window (more than a few colours) with at least 20 turns
        # of the app's event loop between them, time in which it would have repainted whatever still moved
        # however slowly a loaded machine runs it; and no preview render ran or waited between them, as a
        # render can take longer than that and shows its waveform only when it is done.
        last_turns='' last_previews='' have_last=''
        while kill -0 "$app_pid" 2>/dev/null; do
            window=$(xdotool search --onlyvisible --name '^Plinq$' 2>/dev/null | head -1)
            now=$(turns)
            if [ -z "$window" ] || [ -z "$now" ]; then
                sleep 0.05
                continue
            fi
            if [ -n "$last_turns" ] && [ $((now - last_turns)) -lt 20 ]; then
                sleep 0.05
                continue
            fi
            if ! import -window "$window" -depth 8 "ppm:$b" 2>/dev/null || ! current=$(previews); then
                have_last='' last_turns=$now
                continue
            fi
            if [ -n "$have_last" ] && [ "$current" = "$last_previews" ] && cmp -s "$a" "$b" \
                && [ "$(identify -format %k "$b" 2>/dev/null || echo 0)" -gt 1000 ]; then
                convert "$b" "png:$shot.tmp.png" && mv "$shot.tmp.png" "$shot" \
                    && echo "run-app: wrote a screenshot of the window at rest to $shot"
                exit 0
            fi
            cp "$b" "$a"
            have_last=1 last_turns=$now last_previews=$current
        done
        echo "run-app: the app ended before its window came to rest; no screenshot" >&2
    ) &
fi
echo "run-app: starting $app on display $DISPLAY"
exec "$app" "$@"
