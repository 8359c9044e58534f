#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and UndefinedBehaviorSanitizer on) and runs
# each for a while:
#     bash scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# SECONDS_PER_TARGET defaults to 60; the targets are state, preset, favourites, file_name and audio_EXT for
# EXT in wav aif flac ogg mp3 m4a (all by default). Each run grows its corpus in build/fuzz/corpus/NAME, seeded
# from tests/fuzz/corpus/NAME and the bad-input fixtures; inputs that crash or hang are kept in
# build/fuzz/findings/NAME, and the log with libFuzzer's figures in build/fuzz/logs/NAME.log.
# The audio targets decode in this process (PLINQ_FUZZ_DECODE_HERE), so that the codecs themselves are fuzzed,
# in libFuzzer's fork mode, so that a crash inside a system codec is kept and the run goes on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(state preset favourites file_name audio_wav audio_aif audio_flac audio_ogg audio_mp3 audio_m4a)
fi

bash scripts/setup.sh fuzz
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
mkdir -p build
CC=clang CXX=clang++ bash scripts/configure.sh "$root/build/fuzz" -DPLINQ_FUZZERS=ON -DPLINQ_BUILD_TESTS=OFF \
    -DPLINQ_BUILD_BENCH=OFF -DPLINQ_SANITIZE="address;undefined" \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG"
cmake --build build/fuzz -j4 --target PlinqFuzzers

fixtures=tests/data/bad-inputs
export ASAN_OPTIONS=detect_leaks=1:detect_container_overflow=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp
for t in "${targets[@]}"; do
    corpus=build/fuzz/corpus/$t findings=build/fuzz/findings/$t
    mkdir -p "$corpus" "$findings" build/fuzz/logs
    [ -d "tests/fuzz/corpus/$t" ] && cp -n tests/fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
    case $t in
        state) cp -n $fixtures/*.state.bin "$corpus"/ ;;
        preset) cp -n $fixtures/*.preset.xml "$corpus"/ ;;
        audio_*) cp -n $fixtures/*."${t#audio_}" "$corpus"/ 2>/dev/null || true ;;
    esac
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$root/$findings/" -print_final_stats=1)
    if [[ $t == audio_* ]]; then
        export PLINQ_FUZZ_DECODE_HERE=1
        options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    else
        unset PLINQ_FUZZ_DECODE_HERE
    fi
    echo "==== fuzzing $t for $seconds s"
    ( cd build/fuzz && "$root/build/fuzz/tests/fuzz/PlinqFuzz_$t" "${options[@]}" "$root/$corpus" ) \
        >"build/fuzz/logs/$t.log" 2>&1 || echo "fuzz: $t stopped with findings (see build/fuzz/logs/$t.log)"
    grep -E "cov:" "build/fuzz/logs/$t.log" | tail -1 || true
done
