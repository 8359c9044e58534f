#pragma once

#include <cstdint>

namespace koband
{
// The 48-bit linear congruential generator (the drand48 recurrence) behind the per-hit jitter, the chain's
// vary tone and Space's line constants. Each user keeps its own state.
struct Random48
{
    explicit Random48 (uint64_t seed = 0) noexcept : state (seed) {}

    // Advances the state and returns its bits 16 to 47.
    uint32_t nextBits() noexcept
    {
        state = (state * 0x5DEECE66DULL + 11ULL) & ((1ULL << 48) - 1);
        return (uint32_t) (state >> 16);
    }

    // The next draw as a float in [0, ceiling]: the bits scaled by 2^-32, at most ceiling (which keeps a
    // draw that rounds up to 1 below it).
    float next (float ceiling) noexcept
    {
        const float u = (float) nextBits() * (1.0f / 4294967296.0f);
        return u < ceiling ? u : ceiling;
    }

    // The next draw as a float in [0, 1).
    float next() noexcept { return next (0x1.fffffep-1f); }

    uint64_t state;
};
} // namespace koband
