# The two builds that the comparison scripts time against each other (bench/peers.sh, bench/compare.sh):
# this checkout's and a git ref's, each in its own build folder. Sourced from the checkout's root:
#
#   buildTree TARGET...             this checkout's targets, in build/test
#   buildRef REF DIR FILE...        REF's PlinqBench in DIR/build/test/bench/PlinqBench, with this checkout's
#                                   FILEs (paths from the root) copied over REF's, so that both sides run the
#                                   same measurement where REF's benchmark differs or is missing

buildJobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

buildTree()
{
    bash scripts/setup.sh
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    mkdir -p build
    bash scripts/configure.sh "$PWD/build/test"
    cmake --build build/test -j"$buildJobs" --target "$@" >/dev/null
}

buildRef()
{
    local ref=$1 dir=$2; shift 2
    local commit
    commit=$(git rev-parse --verify --quiet "$ref^{commit}") || { echo "builds: $ref is not a commit" >&2; return 1; }
    # The sources stay as they are when the same commit with the same copied files was exported last time,
    # so that make finds nothing to do; otherwise they are exported again, dated now (tar -m) rather than at
    # REF's commit, so that make rebuilds what another REF left built. The build sits inside the sources as
    # in a checkout, so ccache finds what compiled there before.
    local stamp
    stamp="$commit $(for f in "$@"; do printf '%s ' "$f"; sha1sum <"$f"; done | tr '\n' ' ')"
    mkdir -p "$dir/build"
    if [[ ! -f $dir/build/exported || $(cat "$dir/build/exported") != "$stamp" ]]; then
        rm -f "$dir/build/exported"
        find "$dir" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
        git archive "$commit" | tar -x -m -C "$dir"
        for f in "$@"; do
            mkdir -p "$dir/$(dirname "$f")"
            cp "$f" "$dir/$f"
        done
        printf '%s\n' "$stamp" >"$dir/build/exported"
    fi
    bash "$dir/scripts/configure.sh" "$dir/build/test"
    cmake --build "$dir/build/test" -j"$buildJobs" --target PlinqBench >/dev/null
}
