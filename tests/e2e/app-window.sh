#!/usr/bin/env bash
# Starts the standalone application on a private virtual display and checks that its "Plinq" window appears.
set -u
app=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
export PLINQ_DISPLAY=:${PLINQ_E2E_DISPLAY:-97}
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config
source "$root/scripts/xvfb.sh"
start_xvfb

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
fi
kill $pid 2>/dev/null; wait $pid 2>/dev/null
[ -n "${PLINQ_XVFB_PID:-}" ] && kill "$PLINQ_XVFB_PID" 2>/dev/null
rm -rf "$home"
exit $status
