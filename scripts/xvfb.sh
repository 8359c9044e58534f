# Sourced: start_xvfb starts a virtual X display (:99 unless PLINQ_DISPLAY says otherwise) and exports DISPLAY.
# JUCE looks up window-manager atoms without creating them, so they are registered once on the bare server.
start_xvfb() {
    local disp=${PLINQ_DISPLAY:-:99}
    if ! xdpyinfo -display "$disp" >/dev/null 2>&1; then
        Xvfb "$disp" -screen 0 1600x1000x24 -noreset >/dev/null 2>&1 &
        PLINQ_XVFB_PID=$!
        for _ in $(seq 50); do xdpyinfo -display "$disp" >/dev/null 2>&1 && break; sleep 0.1; done
    fi
    export DISPLAY=$disp
    for a in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
             _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
             _NET_WM_STATE_HIDDEN _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS _NET_FRAME_EXTENTS _NET_WORKAREA; do
        xprop -root -f "$a" 32c -set "$a" 0 >/dev/null 2>&1 || true
    done
}
