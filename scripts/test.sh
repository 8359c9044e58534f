#!/usr/bin/env bash
# Builds Plinq and runs every test (CTest over GoogleTest), then the sanitizer runs: the whole suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded tests under ThreadSanitizer. The release run
# also builds the dsp/ and fx/ sources once more over the plain lanes of dsp/Simd.h and runs their tests and
# the stage hashes with them ("PlainLanes..." in CTest; on two cores about 20 s with a warm cache, 90 s cold).
# Exits non-zero on any failure. PLINQ_SANITIZERS=0 skips the sanitizer runs (for a quick local loop).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=$(nproc)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
mkdir -p build

step() { echo; echo "==== $(date +%H:%M:%S) $*"; }

step "build (release)"
bash scripts/configure.sh "$root/build/test"
if ! cmake --build build/test -j"$jobs"; then
    echo "test: the build failed" >&2
    exit 1
fi

step "tests (release)"
( cd build/test && ctest --output-on-failure -j"$jobs" --timeout 600 )

if [ "${PLINQ_SANITIZERS:-1}" = "0" ]; then
    exit 0
fi

step "build (address and undefined-behaviour sanitizers)"
# Sanitizer builds are optimised less: they compile much faster and still run the suite quickly.
sanitized=(-DPLINQ_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG")
bash scripts/configure.sh "$root/build/asan" -DPLINQ_SANITIZE="address;undefined" "${sanitized[@]}"
cmake --build build/asan -j"$jobs" --target PlinqTests PlinqSampleGen

step "tests (address and undefined-behaviour sanitizers)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_container_overflow=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp
# The factory preset list's reproduction re-runs its generator: a content check that the release run makes.
# The app's own start-up tests need the app, which the sanitizer builds leave out.
( cd build/asan && ctest --output-on-failure -j"$jobs" --timeout 900 \
    -E '^App(ShowsItsWindow|StartsWithACrashingDefaultSample|EndToEnd|EndToEndWindowManager)$|Benchmark|^FactoryPresetList.GeneratorReproducesTheCommittedTextByteForByte$' )

step "build (thread sanitizer)"
threaded='Sample|Concurrency|ProcessorState|FactorySample|PresetManager|BadInput|WaveformPreview|StateAutosave'
bash scripts/configure.sh "$root/build/tsan" -DPLINQ_SANITIZE=thread "${sanitized[@]}" "-DPLINQ_TEST_FILES=$threaded"
cmake --build build/tsan -j"$jobs" --target PlinqTests

step "threaded tests (thread sanitizer)"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/sanitizers/tsan.supp"
( cd build/tsan && ctest --output-on-failure -j"$jobs" --timeout 900 -E '^App(ShowsItsWindow|StartsWithACrashingDefaultSample|EndToEnd|EndToEndWindowManager)$|^FactorySamplesReproduce$' )
