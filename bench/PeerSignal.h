#pragma once

// The input that Plinq's stages and the LV2 plug-ins they are compared with (bench/peers.sh) both get: one
// second of stereo at 48 kHz holding a decaying noise burst every quarter second, like a run of hits, fed in
// 512-frame blocks that wrap round at the end. Plain C++ with its own generator, so the benchmark and the LV2
// host, two separate programs, make the same samples.
#include <cmath>
#include <cstdint>
#include <vector>

namespace peersignal
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int frames = 48000;
constexpr int burstFrames = 12000;

struct Stereo
{
    std::vector<float> left, right;
};

inline Stereo make()
{
    Stereo s;
    s.left.resize (frames);
    s.right.resize (frames);
    uint32_t state = 1;
    auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) * (2.0f / 16777216.0f) - 1.0f; // -1 .. 1
    };
    for (int n = 0; n < frames; ++n)
    {
        const float env = 0.8f * std::exp (-(float) (n % burstFrames) / 1500.0f);
        s.left[(size_t) n] = env * next();
        s.right[(size_t) n] = env * next();
    }
    return s;
}

// Where the next block starts: the blocks run through the second and start again when one would not fit.
inline int nextBlockStart (int& pos)
{
    if (pos + blockSize > frames)
        pos = 0;
    const int start = pos;
    pos += blockSize;
    return start;
}
} // namespace peersignal
