#pragma once

#include <algorithm>
#include <vector>

namespace tovra::fx
{
// The four-point cubic Hermite form between b and c at the fraction f, with a and e the outer points (a the
// one before b, e the one after c): b + f (c1 + f (c2 + f c3)) with c1 = (c - a) / 2,
// c2 = a - 5b/2 + 2c - e/2 and c3 = (e - a) / 2 + 3 (b - c) / 2, evaluated with the coefficients sharing
// their parts. For floats or lanes.
template <typename T>
inline T cubicHermite (T a, T b, T c, T e, T f) noexcept
{
    const T c1 = T (0.5f) * (c - a);
    const T v = b - c;
    const T w = c1 + v;
    const T c3 = w + v + T (0.5f) * (e - b);
    const T minusC2 = w + c3;
    return ((c3 * f - minusC2) * f + c1) * f + b;
}

// A delay line of power-of-two length indexed with a mask, read at fractional ages with the four-point
// cubic Hermite form. Age 0 is the most recent write. Only setSize allocates.
class CubicRing
{
public:
    CubicRing() : buffer (1, 0.0f) {}

    // Resizes to the smallest power of two that holds at least minLength samples and clears.
    void setSize (int minLength)
    {
        int length = 1;
        while (length < minLength)
            length <<= 1;
        buffer.assign ((size_t) length, 0.0f);
        mask = length - 1;
        writePos = 0;
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writePos = 0;
    }

    // Copies contents and write position from a ring of the same length (no allocation).
    void copyFrom (const CubicRing& other) noexcept
    {
        if (other.buffer.size() != buffer.size())
            return;
        std::copy (other.buffer.begin(), other.buffer.end(), buffer.begin());
        writePos = other.writePos;
    }

    void push (float x) noexcept
    {
        buffer[(size_t) writePos] = x;
        writePos = (writePos + 1) & mask;
    }

    float at (int age) const noexcept { return buffer[(size_t) ((writePos - 1 - age) & mask)]; }

    // Hermite interpolation between ages `age` and `age + 1` at `frac` (0 gives the value at `age`),
    // with ages `age - 1` and `age + 2` as the outer points.
    float readCubic (int age, float frac) const noexcept
    {
        return cubicHermite (at (age - 1), at (age), at (age + 1), at (age + 2), frac);
    }

    int length() const noexcept { return (int) buffer.size(); }
    size_t bytes() const noexcept { return buffer.capacity() * sizeof (float); }

    std::vector<float> buffer;
    int mask = 0;
    int writePos = 0;
};
} // namespace tovra::fx
