#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A fuzz target takes any bytes and must neither crash, hang, leak nor break an invariant (it traps when one
// breaks). Every target is written once and built two ways:
//  - with clang and libFuzzer (scripts/fuzz.sh), each target file becomes a fuzzer of its own: PLINQ_LIBFUZZER
//    is defined and the target is the program's LLVMFuzzerTestOneInput;
//  - in the test suite, every target registers itself, and FuzzReplayTests runs each over its committed seed
//    corpus (tests/fuzz/corpus/NAME) and the bad-input fixtures its pattern names (tests/data/bad-inputs).
namespace plinqfuzz
{
using Function = int (*) (const uint8_t* data, size_t size);

struct Target
{
    const char* name;
    const char* fixturePattern; // which of the bad-input fixtures this target replays too
    Function function;
};

std::vector<Target>& registry();

struct Registration
{
    Registration (const char* name, const char* fixturePattern, Function function)
    {
        registry().push_back ({ name, fixturePattern, function });
    }
};

// Stops the run at once: an invariant broke. libFuzzer saves the input that did it.
[[noreturn]] void fail (const char* what);
} // namespace plinqfuzz

#if PLINQ_LIBFUZZER
 #define PLINQ_FUZZ_TARGET(name, fixturePattern)                                                   \
    static int name##Fuzz (const uint8_t*, size_t);                                               \
    extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size) { return name##Fuzz (data, size); } \
    static int name##Fuzz
#else
 #define PLINQ_FUZZ_TARGET(name, fixturePattern)                                                   \
    static int name##Fuzz (const uint8_t*, size_t);                                               \
    static const plinqfuzz::Registration name##Registration (#name, fixturePattern, name##Fuzz); \
    static int name##Fuzz
#endif
