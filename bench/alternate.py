#!/usr/bin/env python3
"""Times the benchmarks of two PlinqBench builds against each other on one pinned core and prints the table.

Each benchmark runs on its own, the two builds one right after the other, so that both sides of a pair see
the same load on a shared machine; the order flips every round. Per benchmark the table shows each side's
median time and the median of the rounds' own ratios (old / new: above 1 where the new build is faster) with
the lowest and highest round's ratio; below it, the medians of the user counters asked for (benchmarks that
report ratios of their own, as PreviewTicksAllPresets does). bench/compare.sh builds the two sides and calls
this.
"""
import argparse
import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile
import textwrap

NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def ereEscape(name):
    # Google Benchmark's filter is a POSIX extended regular expression.
    return "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in name)


def listBenchmarks(binary, pattern):
    out = subprocess.run([binary, "--benchmark_list_tests=true", "--benchmark_filter=" + pattern],
                         check=True, capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines() if line.strip()]


def runOne(binary, name, core, minTime):
    """The benchmark's result record from one run of it alone on the pinned core."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(["taskset", "-c", str(core), binary, "--benchmark_filter=^" + ereEscape(name) + "$",
                        "--benchmark_min_time=" + str(minTime), "--benchmark_out=" + out.name,
                        "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runs = [b for b in json.load(out)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    if len(runs) != 1:
        sys.exit(f"alternate: {binary} ran {len(runs)} benchmarks for {name}")
    return runs[0]


def usesRealTime(name, timeKind):
    # Benchmarks that ask for wall time (UseRealTime, UseManualTime) carry it in their names.
    return timeKind == "real" or name.endswith("/real_time") or name.endswith("/manual_time")


def formatTime(ns, scaleOf):
    """ns in µs, ms or s, whichever scaleOf (the row's larger time) reads best in."""
    for unit, size in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if scaleOf >= size or unit == "µs":
            v = ns / size
            return (f"{v:.0f}" if v >= 100 else f"{v:.1f}" if v >= 10 else f"{v:.2f}") + " " + unit


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--old", required=True, help="the PlinqBench taken as the reference")
    ap.add_argument("--new", required=True, help="the PlinqBench compared with it")
    ap.add_argument("--old-name", default="old")
    ap.add_argument("--new-name", default="new")
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--core", type=int, default=os.cpu_count() - 1)
    ap.add_argument("--filter", default=".", help="the benchmarks' names, as for --benchmark_filter")
    ap.add_argument("--min-time", type=float, default=0.25, help="seconds each benchmark runs, per side and round")
    ap.add_argument("--time", choices=("cpu", "real"), default="cpu",
                    help="the benchmark thread's CPU time (default) or wall time, for work on other threads")
    ap.add_argument("--counters", default="",
                    help="comma-separated user counters whose medians are shown per side below the table")
    args = ap.parse_args()

    oldNames = listBenchmarks(args.old, args.filter)
    newNames = listBenchmarks(args.new, args.filter)
    names = [n for n in newNames if n in oldNames]
    if not names:
        sys.exit(f"alternate: no benchmark matching {args.filter!r} is in both builds")

    sides = {"old": args.old, "new": args.new}
    results = {n: {"old": [], "new": []} for n in names}
    for r in range(args.rounds):
        order = ("old", "new") if r % 2 == 0 else ("new", "old")
        for i, n in enumerate(names):
            print(f"compare: round {r + 1} of {args.rounds}, {i + 1} of {len(names)}: {n}\x1b[K", end="\r",
                  file=sys.stderr, flush=True)
            for side in order:
                results[n][side].append(runOne(sides[side], n, args.core, args.min_time))
    print(file=sys.stderr)

    what = "wall time" if args.time == "real" else "CPU time of the benchmark's thread"
    print(textwrap.fill(
        f"PlinqBench, {args.old_name} (old) against {args.new_name} (new), {datetime.date.today()}: {what} per "
        f"iteration, {args.rounds} rounds on core {args.core} (each benchmark's two sides one right after the "
        f"other, the order flipping every round), medians. The speed-up is the median of the rounds' own old / "
        f"new ratios, above 1 where the new build is faster, beside the lowest and highest round's.", 110))
    print()
    print(f"| benchmark | {args.old_name} | {args.new_name} | speed-up, old / new | lowest - highest round |")
    print("|---|---|---|---|---|")
    elsewhere = []
    for n in names:
        real = usesRealTime(n, args.time)
        key = "real_time" if real else "cpu_time"
        old, new = results[n]["old"], results[n]["new"]
        ns = lambda b: b[key] * NANOSECONDS[b["time_unit"]]
        ratios = [ns(o) / ns(w) for o, w in zip(old, new) if ns(w) > 0]
        oldTime, newTime = (statistics.median(ns(b) for b in s) for s in (old, new))
        mark = ""
        # Thread CPU time well below wall time: most of the work is elsewhere (another thread, a child
        # process, waiting), which the CPU time misses.
        if not real and any(statistics.median(b["cpu_time"] for b in s) < 0.5 * statistics.median(b["real_time"] for b in s)
                            for s in (old, new)):
            mark = " †"
            elsewhere.append(n)
        print(f"| {n}{' (wall time)' if real and args.time == 'cpu' else ''}{mark} "
              f"| {formatTime(oldTime, max(oldTime, newTime))} | {formatTime(newTime, max(oldTime, newTime))} "
              f"| {statistics.median(ratios):.2f} | {min(ratios):.2f} - {max(ratios):.2f} |")
    if elsewhere:
        print()
        print("† CPU time under half the wall time on a side: the work runs mostly on other threads or waits; "
              "compare these with --time real.")
    counters = [c for c in args.counters.split(",") if c]
    if counters:
        print()
        print(f"| benchmark | counter | {args.old_name} | {args.new_name} |")
        print("|---|---|---|---|")
        for n in names:
            for c in counters:
                values = [[b[c] for b in results[n][side] if c in b] for side in ("old", "new")]
                if any(values):
                    print(f"| {n} | {c} | " + " | ".join(f"{statistics.median(v):.4g}" if v else "-" for v in values)
                          + " |")
    onlyOld = [n for n in oldNames if n not in newNames]
    onlyNew = [n for n in newNames if n not in oldNames]
    if onlyOld or onlyNew:
        print()
    if onlyOld:
        print(f"Only in {args.old_name}, not timed: {', '.join(onlyOld)}")
    if onlyNew:
        print(f"Only in {args.new_name}, not timed: {', '.join(onlyNew)}")


if __name__ == "__main__":
    main()
