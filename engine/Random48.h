#pragma once

#include <cstdint>

namespace koband
{
// The 48-bit linear congruential generator used for per-hit jitter. Each user keeps its own state.
struct Random48
{
    explicit Random48 (uint64_t seed = 0) noexcept : state (seed) {}

    // Advances the state and returns a float in [0, 1).
    float next() noexcept
    {
        state = (state * 0x5DEECE66DULL + 11ULL) & ((1ULL << 48) - 1);
        const auto bits = (uint32_t) (state >> 16);
        const float u = (float) bits * (1.0f / 4294967296.0f);
        return u < 1.0f ? u : 0x1.fffffep-1f;
    }

    uint64_t state;
};
} // namespace koband
