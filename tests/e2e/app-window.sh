#!/usr/bin/env bash
# Starts the standalone application on a private virtual display and checks that its "Plinq" window appears.
# With "crashing-default" as the second argument, "Default.xml" names a sample file that crashes the system's
# Ogg decoder: the application must start all the same and still run a moment later.
set -u
app=$1
scenario=${2:-plain}
root=$(cd "$(dirname "$0")/../.." && pwd)
export PLINQ_DISPLAY=:${PLINQ_E2E_DISPLAY:-97}
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config
source "$root/scripts/xvfb.sh"
start_xvfb

if [ "$scenario" = "crashing-default" ]; then
    data="$home/.config/Orlam Media/Plinq"
    mkdir -p "$data"
    cp "$root/tests/data/bad-inputs/04-libvorbis-div0.ogg" "$home/crash.ogg"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<KobandPreset product="Plinq" name="x" samplePath="%s">\n  <PARAM id="tone" value="50"/>\n</KobandPreset>\n' \
        "$home/crash.ogg" >"$data/Default.xml"
fi

"$app" >"$home/app.log" 2>&1 &
pid=$!
found=""
for _ in $(seq 100); do
    found=$(xdotool search --name '^Plinq$' 2>/dev/null | head -1)
    [ -n "$found" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done

status=0
if [ -z "$found" ]; then
    echo "the Plinq window did not appear"; cat "$home/app.log"; status=1
else
    geometry=$(xdotool getwindowgeometry "$found")
    echo "window $found: $geometry"
    if [ "$scenario" = "crashing-default" ]; then
        sleep 1
        if ! kill -0 $pid 2>/dev/null; then
            echo "the application died after its window appeared"; cat "$home/app.log"; status=1
        fi
    fi
fi
kill $pid 2>/dev/null; wait $pid 2>/dev/null
[ -n "${PLINQ_XVFB_PID:-}" ] && kill "$PLINQ_XVFB_PID" 2>/dev/null
rm -rf "$home"
exit $status
