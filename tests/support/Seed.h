#pragma once

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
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

// PLINQ_SEED when set, else a fresh random seed. The caller prints it with its test's name.
inline unsigned seedFromEnvironment()
{
    if (const char* env = std::getenv ("PLINQ_SEED"))
        return (unsigned) std::strtoul (env, nullptr, 10);
    return std::random_device {}();
}
} // namespace testsupport
