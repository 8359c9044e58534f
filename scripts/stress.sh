#!/usr/bin/env bash
# Runs the windowed suite or the end-to-end pair again and again while every core is kept busy, and lists the
# runs that failed with their first failing line:
#
#     bash scripts/stress.sh windowed 100      # WindowedUiTests, 100 runs
#     bash scripts/stress.sh e2e 10            # AppEndToEnd and AppEndToEndWindowManager, 10 runs each
#     bash scripts/stress.sh windowed 30 --gtest_filter='ViewsWindowed.*'   # further arguments go to the test
#                                                    # binary (windowed) or to CTest (e2e)
#
# The load is one busy loop per core (PLINQ_STRESS_LOAD=N for another count), started here and ended by
# their process ids when the script ends, however it ends. The build in build/test must be up to date
# (bash scripts/test.sh or cmake --build build/test). Logs of failed runs stay in build/stress/.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
runs=${2:-}
shift 2 2>/dev/null || true
case "$kind" in windowed|e2e) ;; *) echo "usage: stress.sh windowed|e2e RUNS [ARGS...]" >&2; exit 2 ;; esac
[[ "$runs" =~ ^[0-9]+$ ]] || { echo "stress: RUNS must be a whole number" >&2; exit 2; }

build=$root/build/test
tests=$build/tests/PlinqTests
[ -x "$tests" ] || { echo "stress: $tests is missing: build first" >&2; exit 1; }
logs=$root/build/stress
mkdir -p "$logs"
rm -f "$logs"/*.log

loaders=()
stop_load() {
    for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${loaders[@]}"; do wait "$pid" 2>/dev/null; done
    loaders=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM
for _ in $(seq "${PLINQ_STRESS_LOAD:-$(nproc)}"); do
    ( exec nice -n 0 bash -c 'while :; do :; done' ) &
    loaders+=($!)
done

# The first line that says what failed: a GoogleTest failure's file and line with the assertion's message, or
# the end-to-end run's FAILED line.
first_failure() {
    local log=$1
    local line
    line=$(grep -m1 -A2 -E '^[^ ]+:[0-9]+: Failure$' "$log" | tr '\n' ' ')
    [ -n "$line" ] || line=$(grep -m1 -E '^FAILED: ' "$log")
    [ -n "$line" ] || line=$(grep -m1 -E 'Timeout|Segmentation|Abort|Exception|terminate|\*\*\*' "$log")
    [ -n "$line" ] || line="(no failing line found; see the log)"
    echo "$line"
}

loads=()
failures=0
started=$(date +%s)
export HOME=$build/test-home XDG_CONFIG_HOME=$build/test-home/.config
for run in $(seq "$runs"); do
    if [ "$kind" = windowed ]; then
        names=(windowed)
    else
        names=(AppEndToEnd AppEndToEndWindowManager)
    fi
    for name in "${names[@]}"; do
        log=$logs/$name-$run.log
        if [ "$name" = windowed ]; then
            (cd "$build" && bash "$root/tests/ui/run-windowed.sh" "$tests" --gtest_filter="*Windowed*" "$@") >"$log" 2>&1
        else
            (cd "$build" && ctest -R "^$name\$" --output-on-failure --timeout 600 "$@") >"$log" 2>&1
        fi
        status=$?
        load=$(cut -d' ' -f1 /proc/loadavg)
        loads+=("$load")
        if [ $status -ne 0 ]; then
            failures=$((failures + 1))
            echo "run $run $name: FAILED (load $load): $(first_failure "$log")"
            echo "    log: $log"
        else
            echo "run $run $name: passed (load $load)"
            rm -f "$log"
        fi
    done
done
stop_load
mean=$(printf '%s\n' "${loads[@]}" | awk '{ s += $1 } END { if (NR) printf "%.1f", s / NR }')
low=$(printf '%s\n' "${loads[@]}" | sort -n | head -1)
echo "stress: $kind, $runs runs, $failures failed, in $(( $(date +%s) - started )) s; one-minute load average" \
     "at the end of each run: mean $mean, lowest $low, on $(nproc) cores"
[ $failures -eq 0 ]
