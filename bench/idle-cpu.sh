#!/usr/bin/env bash
# The open window's cost at rest: starts the standalone application on a private virtual display, waits until
# its window shows and has settled, then reads the process's CPU time (user + system) over SECONDS seconds and
# prints it as a share of one core. Usage: bench/idle-cpu.sh APP [SECONDS]
# Run it as: bash tests/ui/run-windowed.sh bash bench/idle-cpu.sh build/test/Plinq_artefacts/Release/Standalone/Plinq
set -u
app=$1
seconds=${2:-30}
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config

"$app" >"$home/app.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
    [ -n "$(xdotool search --name '^Plinq$' 2>/dev/null | head -1)" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
sleep 3 # first renders of the previews, fonts, caches

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
kill $pid 2>/dev/null; wait $pid 2>/dev/null
rm -rf "$home"
awk -v a="$after" -v b="$before" -v hz="$hz" -v s="$seconds" \
    'BEGIN { cpu = (a - b) / hz; printf "idle window: %.2f s of CPU in %d s = %.2f %% of one core\n", cpu, s, 100 * cpu / s }'
