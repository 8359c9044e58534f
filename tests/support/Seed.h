#pragma once

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

namespace testsupport
{
// The seed of a randomised test: PLINQ_SEED when set, else the given default. Printed so a failure can be
// replayed with the same numbers.
inline int64_t testSeed (int64_t fallback, const char* what)
{
    int64_t seed = fallback;
    if (const char* env = std::getenv ("PLINQ_SEED"))
        seed = std::strtoll (env, nullptr, 10);
    std::cout << "[seed] " << what << ": PLINQ_SEED=" << seed << std::endl;
    return seed;
}
} // namespace testsupport
