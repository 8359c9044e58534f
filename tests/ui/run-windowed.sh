#!/usr/bin/env bash
# Runs a command on a private virtual display: run-windowed.sh COMMAND [ARGS...]
# Each run takes the first free display number from 100 up (Xvfb refuses one that is taken, so parallel runs
# cannot collide). Display :0 is never used: JUCE connects to ":0.0" when DISPLAY is unset, so a windowed
# server there would be picked up, and then lost, by the headless tests running beside it. The window-manager
# atoms that JUCE looks up without creating are registered first. The server is ended by its process id.
set -u
number=
for n in $(seq 100 299); do
    [ -e "/tmp/.X$n-lock" ] && continue
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb ":$n" -displayfd 3 -screen 0 1600x1000x24 -noreset -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb=$!
    read -r -t 10 number <"$fifo" || number=
    rm -f "$fifo"
    [ -n "$number" ] && break
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
done
if [ -z "$number" ]; then
    echo "run-windowed: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=:$number
for a in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
         _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
         _NET_WM_STATE_HIDDEN _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS _NET_FRAME_EXTENTS _NET_WORKAREA; do
    xprop -root -f "$a" 32c -set "$a" 0 >/dev/null 2>&1 || true
done
"$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
