#!/usr/bin/env bash
# Times this checkout's benchmarks (the working tree, uncommitted changes included) against a git ref's and
# prints the speed-ups. Both builds' PlinqBench run each benchmark alone, one right after the other, on one
# pinned core, round after round with the order flipping every round (bench/alternate.py); the table shows
# each side's median time and the median of the rounds' own ratios, old / new, with the lowest and highest.
#
#   bash bench/compare.sh REF [--rounds N] [--core N] [--filter REGEX] [--min-time SECONDS] [--time cpu|real]
#                             [--counters NAME,...] [--copy FILE]...
#
# --filter        the benchmarks, as Google Benchmark's --benchmark_filter (default: every one both builds have)
# --rounds        rounds (default 9); --core the core (default the last); --min-time seconds per benchmark,
#                 side and round (default 0.25)
# --time real     wall time in place of the benchmark thread's CPU time, for benchmarks whose work runs on
#                 other threads (the previews); benchmarks that ask for wall time themselves always use it
# --counters      user counters (e.g. p95Ratio) whose medians per side are shown below the table
# --copy FILE     this checkout's FILE (e.g. bench/PeerStagesBench.cpp) copied over REF's before REF is built,
#                 so that both sides run the same benchmark where REF's differs or is missing
#
# REF builds from an export of its commit in build/ref-COMMIT (kept for the next run against it), this
# checkout in build/test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage="usage: bash bench/compare.sh REF [--rounds N] [--core N] [--filter REGEX] [--min-time SECONDS] [--time cpu|real] [--counters NAME,...] [--copy FILE]..."
(( $# )) && [[ $1 != -* ]] || { echo "$usage" >&2; exit 2; }
ref=$1; shift
pass=()
copies=()
while (( $# )); do
    case $1 in
        --rounds|--core|--filter|--min-time|--time|--counters) (( $# >= 2 )) || { echo "$usage" >&2; exit 2; }; pass+=("$1" "$2"); shift 2 ;;
        --copy) (( $# >= 2 )) && [[ -f $2 ]] || { echo "compare: --copy needs a file of this checkout" >&2; exit 2; }
                copies+=("$2"); shift 2 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done

source bench/builds.sh
echo "compare: building the working tree and $ref" >&2
buildTree PlinqBench
commit=$(git rev-parse --verify --quiet "$ref^{commit}") || { echo "compare: $ref is not a commit" >&2; exit 2; }
refDir="$root/build/ref-${commit:0:12}"
buildRef "$commit" "$refDir" "${copies[@]}"

treeName="working tree ($(git rev-parse --short HEAD)$([[ -z $(git status --porcelain) ]] || echo ', changed'))"
exec python3 bench/alternate.py --old "$refDir/build/test/bench/PlinqBench" --old-name "$ref" \
    --new build/test/bench/PlinqBench --new-name "$treeName" "${pass[@]}"
