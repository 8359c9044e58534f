/*
 * Provides small vector types for floats, 32-bit integers and doubles, with free functions that
 * have the same names for lanes and for plain scalars. One of two implementations is chosen at
 * compile time, and both must offer the same operations with the same lane order and rounding, so
 * a change in one branch needs its twin in the other. Comparisons produce masks held in the vector
 * type itself; these flow into select, or for doubles also into any and all. Float and integer
 * lanes meet either by value, through truncate and toFloat, or by bit pattern, through asInt and
 * asFloat.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if ! defined (KOBAND_DSP_NO_SIMD) && (defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2))
 #include <emmintrin.h>
 // Defined as 1 or 0 in both cases, so it has to be tested with #if; an #ifdef would be true in
 // the plain form as well.
 #define KOBAND_DSP_SSE2 1
#else
 #define KOBAND_DSP_SSE2 0
#endif

namespace koband::dsp
{
// Four floats processed as one: SSE2 registers on x86, a plain array elsewhere (which compilers vectorise
// on their own where they can). Every lane computes exactly what the same scalar expression computes (no
// fused multiply-add, no reordering), so a loop moved from floats to lanes keeps its results bit for bit.
//
// Comparisons give a lane mask (all bits of a lane set where the comparison holds); select picks per lane.
// Defining KOBAND_DSP_NO_SIMD forces the plain form.
#if KOBAND_DSP_SSE2
struct Int4;

struct Float4
{
    // Left public because the free functions below work on the register directly. Code outside
    // that touches v compiles for one branch only, since the plain form holds an array here.
    __m128 v;

    Float4() noexcept : v (_mm_setzero_ps()) {}
    // Implicit on purpose: an expression such as coef * 0.5f spreads the scalar over all four
    // lanes without a cast.
    Float4 (float x) noexcept : v (_mm_set1_ps (x)) {}
    explicit Float4 (__m128 x) noexcept : v (x) {}
    // The setr form takes its arguments in memory order, so a lands in lane 0 and is the first
    // float written by store.
    Float4 (float a, float b, float c, float d) noexcept : v (_mm_setr_ps (a, b, c, d)) {}

    // Uses the unaligned load, so p needs no 16-byte alignment, but four floats must be readable
    // there.
    static Float4 load (const float* p) noexcept { return Float4 (_mm_loadu_ps (p)); }
    // (p[0], p[1], 0, 0).
    static Float4 loadPair (const float* p) noexcept { return Float4 (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)))); }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    // The operators are friends rather than members so that a plain float can stand on either side
    // and convert.
    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return Float4 (_mm_add_ps (a.v, b.v)); }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return Float4 (_mm_sub_ps (a.v, b.v)); }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return Float4 (_mm_mul_ps (a.v, b.v)); }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return Float4 (_mm_div_ps (a.v, b.v)); }
    Float4& operator+= (Float4 b) noexcept { v = _mm_add_ps (v, b.v); return *this; }
    Float4& operator-= (Float4 b) noexcept { v = _mm_sub_ps (v, b.v); return *this; }
    Float4& operator*= (Float4 b) noexcept { v = _mm_mul_ps (v, b.v); return *this; }

    // Lane masks.
    friend Float4 operator> (Float4 a, Float4 b) noexcept { return Float4 (_mm_cmpgt_ps (a.v, b.v)); }
    // Like the other three comparisons this is false when either operand is NaN, so select then
    // takes its second value.
    friend Float4 operator< (Float4 a, Float4 b) noexcept { return Float4 (_mm_cmplt_ps (a.v, b.v)); }
    friend Float4 operator>= (Float4 a, Float4 b) noexcept { return Float4 (_mm_cmpge_ps (a.v, b.v)); }
    friend Float4 operator<= (Float4 a, Float4 b) noexcept { return Float4 (_mm_cmple_ps (a.v, b.v)); }
    // The bitwise operators treat lanes as raw bits. They combine masks, or keep a value where a
    // mask is set and give +0 where it is clear.
    friend Float4 operator& (Float4 a, Float4 b) noexcept { return Float4 (_mm_and_ps (a.v, b.v)); }
    friend Float4 operator| (Float4 a, Float4 b) noexcept { return Float4 (_mm_or_ps (a.v, b.v)); }
    friend Float4 operator^ (Float4 a, Float4 b) noexcept { return Float4 (_mm_xor_ps (a.v, b.v)); }

    // Reads one lane by way of memory, with i in 0 to 3. Inside a loop over lanes a single store
    // is cheaper than repeated indexing.
    float operator[] (int i) const noexcept
    {
        alignas (16) float a[4];
        // This store requires a 16-byte aligned address, which the alignas on the array
        // guarantees; without it the instruction may fault.
        _mm_store_ps (a, v);
        return a[i];
    }
};

// Four signed 32-bit integers, used beside Float4 for work on indices and on float bit patterns.
struct Int4
{
    __m128i v;

    Int4() noexcept : v (_mm_setzero_si128()) {}
    Int4 (int32_t x) noexcept : v (_mm_set1_epi32 (x)) {}
    explicit Int4 (__m128i x) noexcept : v (x) {}

    // Addition and subtraction wrap on overflow, so 2147483647 + 1 gives -2147483648 in that lane.
    friend Int4 operator+ (Int4 a, Int4 b) noexcept { return Int4 (_mm_add_epi32 (a.v, b.v)); }
    friend Int4 operator- (Int4 a, Int4 b) noexcept { return Int4 (_mm_sub_epi32 (a.v, b.v)); }
    friend Int4 operator& (Int4 a, Int4 b) noexcept { return Int4 (_mm_and_si128 (a.v, b.v)); }
    friend Int4 operator| (Int4 a, Int4 b) noexcept { return Int4 (_mm_or_si128 (a.v, b.v)); }
    friend Int4 operator^ (Int4 a, Int4 b) noexcept { return Int4 (_mm_xor_si128 (a.v, b.v)); }

    Int4 (int32_t a, int32_t b, int32_t c, int32_t d) noexcept : v (_mm_setr_epi32 (a, b, c, d)) {}
    // Neither load nor store asks for alignment; each touches exactly 16 bytes.
    static Int4 load (const int32_t* p) noexcept { return Int4 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p))); }
    void store (int32_t* p) const noexcept { _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), v); }
};

// True when a > b in any lane.
inline bool anyGreater (Int4 a, Int4 b) noexcept { return _mm_movemask_epi8 (_mm_cmpgt_epi32 (a.v, b.v)) != 0; }

// Equals a < b ? a : b in each lane, so the second argument wins whenever the comparison fails.
// With NaN the order matters: min (NaN, 1) is 1, while min (1, NaN) is NaN.
inline Float4 min (Float4 a, Float4 b) noexcept { return Float4 (_mm_min_ps (a.v, b.v)); }
// The same rule as min: b is returned for a NaN in either argument, and also when the two are
// equal, as with +0 and -0.
inline Float4 max (Float4 a, Float4 b) noexcept { return Float4 (_mm_max_ps (a.v, b.v)); }
// mask ? a : b, per lane.
inline Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
{
    // Both values are already computed when this runs, so it replaces a branch but skips no work.
    // The mask has to be all ones or all zeros in a lane; anything else would mix bits of a and b.
    return Float4 (_mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)));
}
// The shift count is a template argument because the instruction takes it as an immediate. Keep n
// in 0 to 31, the range that also holds for the plain and scalar forms.
template <int n> Int4 shiftLeft (Int4 x) noexcept { return Int4 (_mm_slli_epi32 (x.v, n)); }
// An arithmetic shift that copies the sign bit downwards, so it rounds towards minus infinity: -3
// shifted by 1 is -2, where -3 / 2 would be -1.
template <int n> Int4 shiftRight (Int4 x) noexcept { return Int4 (_mm_srai_epi32 (x.v, n)); }
// Clears only the sign bit of each lane, so -0 becomes +0 and infinities stay infinite.
inline Float4 abs (Float4 x) noexcept { return Float4 (_mm_and_ps (x.v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)))); }
// Rounds towards zero, so 2.7 gives 2 and -2.7 gives -2. Inputs must fit in an int32_t: out of
// range or for NaN this form yields the smallest integer, and the plain cast has no defined
// result.
inline Int4 truncate (Float4 x) noexcept { return Int4 (_mm_cvttps_epi32 (x.v)); }
// Integers beyond 2^24 in magnitude may not fit a float exactly and are rounded; 16777217 becomes
// 16777216 in the default rounding mode.
inline Float4 toFloat (Int4 x) noexcept { return Float4 (_mm_cvtepi32_ps (x.v)); }
// Reinterprets the bits without converting the value: the integer 0x3f800000 becomes 1.0f. Use
// toFloat for a numeric conversion.
inline Float4 asFloat (Int4 x) noexcept { return Float4 (_mm_castsi128_ps (x.v)); }
inline Int4 asInt (Float4 x) noexcept { return Int4 (_mm_castps_si128 (x.v)); }
// a0 + a1 + a2 + a3, summed as (a0 + a2) + (a1 + a3).
inline float sum (Float4 a) noexcept
{
    // movehl brings lanes 2 and 3 down, so h starts with a0 + a2 and a1 + a3. For (1, 2, 3, 4)
    // these are 4 and 6.
    const __m128 h = _mm_add_ps (a.v, _mm_movehl_ps (a.v, a.v));
    // Shuffle constant 1 moves lane 1 of h into lane 0, so the single-lane add completes the sum:
    // 4 + 6 gives 10.
    return _mm_cvtss_f32 (_mm_add_ss (h, _mm_shuffle_ps (h, h, 1)));
}
// Rows r0..r3 of a 4x4 block in, its columns out.
inline void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept { _MM_TRANSPOSE4_PS (r0.v, r1.v, r2.v, r3.v); }
// The lanes (x[a], x[b], x[c], x[d]).
template <int a, int b, int c, int d>
Float4 shuffle (Float4 x) noexcept { return Float4 (_mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (d, c, b, a))); }
// The lanes (x[a], x[b], y[c], y[d]).
template <int a, int b, int c, int d>
Float4 shuffle (Float4 x, Float4 y) noexcept { return Float4 (_mm_shuffle_ps (x.v, y.v, _MM_SHUFFLE (d, c, b, a))); }
// The lanes (x[0], y[0], x[1], y[1]) and (x[2], y[2], x[3], y[3]).
inline Float4 interleaveLow (Float4 x, Float4 y) noexcept { return Float4 (_mm_unpacklo_ps (x.v, y.v)); }
inline Float4 interleaveHigh (Float4 x, Float4 y) noexcept { return Float4 (_mm_unpackhi_ps (x.v, y.v)); }
#else
struct Int4;

// The array form of the same interface. Each operation handles its lanes one by one with the
// scalar expression that the register form reproduces.
struct Float4
{
    float v[4];

    Float4() noexcept : v { 0, 0, 0, 0 } {}
    Float4 (float x) noexcept : v { x, x, x, x } {}
    Float4 (float a, float b, float c, float d) noexcept : v { a, b, c, d } {}

    static Float4 load (const float* p) noexcept { return { p[0], p[1], p[2], p[3] }; }
    static Float4 loadPair (const float* p) noexcept { return { p[0], p[1], 0.0f, 0.0f }; }
    void store (float* p) const noexcept { for (int i = 0; i < 4; ++i) p[i] = v[i]; }

    // Applies op to matching lanes. Arithmetic, comparisons, min and max all pass through here; a
    // comparison's op returns its result through mask, so that it fits in a float lane.
    template <typename Op>
    static Float4 map (Float4 a, Float4 b, Op op) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = op (a.v[i], b.v[i]);
        return r;
    }
    // The counterpart of map for bitwise work: op sees each lane as a uint32_t and its result is
    // stored back as a bit pattern.
    template <typename Op>
    static Float4 bits (Float4 a, Float4 b, Op op) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i)
        {
            uint32_t x, y;
            // memcpy gives access to the bits without breaking the aliasing rules, which a cast of
            // the float pointer would do.
            std::memcpy (&x, &a.v[i], 4);
            std::memcpy (&y, &b.v[i], 4);
            const uint32_t z = op (x, y);
            std::memcpy (&r.v[i], &z, 4);
        }
        return r;
    }
    // Builds one mask lane. All ones read as a float is a NaN, so a mask is meaningful only as
    // bits and must not be tested with == or used in arithmetic.
    static float mask (bool c) noexcept
    {
        const uint32_t m = c ? 0xffffffffu : 0u;
        float f;
        std::memcpy (&f, &m, 4);
        return f;
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return x + y; }); }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return x - y; }); }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return x * y; }); }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return x / y; }); }
    // The compound forms go through the binary operators, so both spellings round alike.
    Float4& operator+= (Float4 b) noexcept { return *this = *this + b; }
    Float4& operator-= (Float4 b) noexcept { return *this = *this - b; }
    Float4& operator*= (Float4 b) noexcept { return *this = *this * b; }

    friend Float4 operator> (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return mask (x > y); }); }
    friend Float4 operator< (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return mask (x < y); }); }
    friend Float4 operator>= (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return mask (x >= y); }); }
    friend Float4 operator<= (Float4 a, Float4 b) noexcept { return map (a, b, [] (float x, float y) { return mask (x <= y); }); }
    friend Float4 operator& (Float4 a, Float4 b) noexcept { return bits (a, b, [] (uint32_t x, uint32_t y) { return x & y; }); }
    friend Float4 operator| (Float4 a, Float4 b) noexcept { return bits (a, b, [] (uint32_t x, uint32_t y) { return x | y; }); }
    friend Float4 operator^ (Float4 a, Float4 b) noexcept { return bits (a, b, [] (uint32_t x, uint32_t y) { return x ^ y; }); }

    float operator[] (int i) const noexcept { return v[i]; }
};

struct Int4
{
    int32_t v[4];

    Int4() noexcept : v { 0, 0, 0, 0 } {}
    Int4 (int32_t x) noexcept : v { x, x, x, x } {}

    // The sum is formed in uint32_t because signed overflow is undefined in C++, whereas unsigned
    // arithmetic wraps as the SSE2 add does.
    friend Int4 operator+ (Int4 a, Int4 b) noexcept { Int4 r; for (int i = 0; i < 4; ++i) r.v[i] = (int32_t) ((uint32_t) a.v[i] + (uint32_t) b.v[i]); return r; }
    friend Int4 operator- (Int4 a, Int4 b) noexcept { Int4 r; for (int i = 0; i < 4; ++i) r.v[i] = (int32_t) ((uint32_t) a.v[i] - (uint32_t) b.v[i]); return r; }
    friend Int4 operator& (Int4 a, Int4 b) noexcept { Int4 r; for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] & b.v[i]; return r; }
    friend Int4 operator| (Int4 a, Int4 b) noexcept { Int4 r; for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] | b.v[i]; return r; }

    Int4 (int32_t a, int32_t b, int32_t c, int32_t d) noexcept : v { a, b, c, d } {}
    static Int4 load (const int32_t* p) noexcept { return { p[0], p[1], p[2], p[3] }; }
    void store (int32_t* p) const noexcept { for (int i = 0; i < 4; ++i) p[i] = v[i]; }
    friend Int4 operator^ (Int4 a, Int4 b) noexcept { Int4 r; for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] ^ b.v[i]; return r; }
};

inline bool anyGreater (Int4 a, Int4 b) noexcept { return a.v[0] > b.v[0] || a.v[1] > b.v[1] || a.v[2] > b.v[2] || a.v[3] > b.v[3]; }

// Written as x < y ? x : y rather than with std::min, because that picks the second argument for
// NaN and for equal zeros, as the SSE2 instruction does.
inline Float4 min (Float4 a, Float4 b) noexcept { return Float4::map (a, b, [] (float x, float y) { return x < y ? x : y; }); }
inline Float4 max (Float4 a, Float4 b) noexcept { return Float4::map (a, b, [] (float x, float y) { return x > y ? x : y; }); }
// ~m & y is the and-not half of the merge: it keeps b where the mask is clear, and the OR then
// joins it with the lanes of a.
inline Float4 select (Float4 mask, Float4 a, Float4 b) noexcept { return (mask & a) | Float4::bits (mask, b, [] (uint32_t m, uint32_t y) { return ~m & y; }); }
template <int n> Int4 shiftLeft (Int4 x) noexcept { Int4 r; for (int i = 0; i < 4; ++i) r.v[i] = (int32_t) ((uint32_t) x.v[i] << n); return r; }
// Relies on >> of a negative int being an arithmetic shift, which C++20 guarantees and the common
// compilers did before it.
template <int n> Int4 shiftRight (Int4 x) noexcept { Int4 r; for (int i = 0; i < 4; ++i) r.v[i] = x.v[i] >> n; return r; }
inline Float4 abs (Float4 x) noexcept { Float4 r; for (int i = 0; i < 4; ++i) r.v[i] = std::fabs (x.v[i]); return r; }
inline Int4 truncate (Float4 x) noexcept { Int4 r; for (int i = 0; i < 4; ++i) r.v[i] = (int32_t) x.v[i]; return r; }
inline Float4 toFloat (Int4 x) noexcept { Float4 r; for (int i = 0; i < 4; ++i) r.v[i] = (float) x.v[i]; return r; }
// Copies all 16 bytes at once, which keeps the bit patterns; assigning lane by lane would convert
// the numbers instead.
inline Float4 asFloat (Int4 x) noexcept { Float4 r; std::memcpy (r.v, x.v, 16); return r; }
inline Int4 asInt (Float4 x) noexcept { Int4 r; std::memcpy (r.v, x.v, 16); return r; }
// The pairing matches the SSE2 form. Adding from left to right could round differently and break
// the equality between the two builds.
inline float sum (Float4 a) noexcept { return (a.v[0] + a.v[2]) + (a.v[1] + a.v[3]); }
// Indices name the source lane for result lanes 0 to 3 in that order. _MM_SHUFFLE lists the
// highest lane first, hence the reversed arguments in the SSE2 version.
template <int a, int b, int c, int d>
Float4 shuffle (Float4 x) noexcept { return { x.v[a], x.v[b], x.v[c], x.v[d] }; }
template <int a, int b, int c, int d>
Float4 shuffle (Float4 x, Float4 y) noexcept { return { x.v[a], x.v[b], y.v[c], y.v[d] }; }
inline Float4 interleaveLow (Float4 x, Float4 y) noexcept { return { x.v[0], y.v[0], x.v[1], y.v[1] }; }
inline Float4 interleaveHigh (Float4 x, Float4 y) noexcept { return { x.v[2], y.v[2], x.v[3], y.v[3] }; }
inline void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
{
    // Pointers to the four rows let the loop address them by index while it swaps in place.
    Float4* r[4] = { &r0, &r1, &r2, &r3 };
    // j starts above the diagonal so that each pair is exchanged once; a full 4 by 4 loop would
    // swap every pair twice and leave the block unchanged.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap (r[i]->v[j], r[j]->v[i]);
}
#endif

// Two doubles processed as one, on the same terms as Float4: SSE2 registers on x86, a plain pair elsewhere,
// every lane computing exactly what the scalar double expression computes. Comparisons give lane masks.
#if KOBAND_DSP_SSE2
struct Double2
{
    // Lane 0 is the low half of the register and the first double in memory.
    __m128d v;

    Double2() noexcept : v (_mm_setzero_pd()) {}
    Double2 (double x) noexcept : v (_mm_set1_pd (x)) {}
    explicit Double2 (__m128d x) noexcept : v (x) {}
    Double2 (double a, double b) noexcept : v (_mm_setr_pd (a, b)) {}

    static Double2 load (const double* p) noexcept { return Double2 (_mm_loadu_pd (p)); }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    // The two lanes from two floats, and back to floats (each lane rounded as a cast rounds).
    static Double2 fromFloats (float a, float b) noexcept { return Double2 ((double) a, (double) b); }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return Double2 (_mm_add_pd (a.v, b.v)); }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return Double2 (_mm_sub_pd (a.v, b.v)); }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return Double2 (_mm_mul_pd (a.v, b.v)); }
    friend Double2 operator/ (Double2 a, Double2 b) noexcept { return Double2 (_mm_div_pd (a.v, b.v)); }
    Double2& operator+= (Double2 b) noexcept { v = _mm_add_pd (v, b.v); return *this; }
    Double2& operator-= (Double2 b) noexcept { v = _mm_sub_pd (v, b.v); return *this; }
    Double2& operator*= (Double2 b) noexcept { v = _mm_mul_pd (v, b.v); return *this; }

    friend Double2 operator> (Double2 a, Double2 b) noexcept { return Double2 (_mm_cmpgt_pd (a.v, b.v)); }
    friend Double2 operator< (Double2 a, Double2 b) noexcept { return Double2 (_mm_cmplt_pd (a.v, b.v)); }
    friend Double2 operator>= (Double2 a, Double2 b) noexcept { return Double2 (_mm_cmpge_pd (a.v, b.v)); }
    friend Double2 operator<= (Double2 a, Double2 b) noexcept { return Double2 (_mm_cmple_pd (a.v, b.v)); }
    // Follows IEEE equality rather than comparing bits: +0 equals -0, and a NaN lane is unequal
    // even to itself.
    friend Double2 operator== (Double2 a, Double2 b) noexcept { return Double2 (_mm_cmpeq_pd (a.v, b.v)); }
    friend Double2 operator& (Double2 a, Double2 b) noexcept { return Double2 (_mm_and_pd (a.v, b.v)); }
    friend Double2 operator| (Double2 a, Double2 b) noexcept { return Double2 (_mm_or_pd (a.v, b.v)); }

    double operator[] (int i) const noexcept
    {
        alignas (16) double a[2];
        _mm_store_pd (a, v);
        return a[i];
    }
};

// Each lane rounded to the nearest float and widened back: the float part of a double.
inline Double2 roundedToFloat (Double2 x) noexcept { return Double2 (_mm_cvtps_pd (_mm_cvtpd_ps (x.v))); }
// As with Float4, b is the result when a lane holds a NaN, so a value that may be NaN belongs
// first if the other is to replace it.
inline Double2 min (Double2 a, Double2 b) noexcept { return Double2 (_mm_min_pd (a.v, b.v)); }
inline Double2 max (Double2 a, Double2 b) noexcept { return Double2 (_mm_max_pd (a.v, b.v)); }
inline Double2 select (Double2 mask, Double2 a, Double2 b) noexcept
{
    return Double2 (_mm_or_pd (_mm_and_pd (mask.v, a.v), _mm_andnot_pd (mask.v, b.v)));
}
// The constant has every bit set except bit 63, the sign of a double.
inline Double2 abs (Double2 x) noexcept { return Double2 (_mm_and_pd (x.v, _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL)))); }
// True when the mask is set in any lane, in every lane.
inline bool any (Double2 mask) noexcept { return _mm_movemask_pd (mask.v) != 0; }
// movemask collects the sign bit of each lane into bits 0 and 1, so 3 means that both are set. The
// argument is meant to be a comparison result, not an ordinary number.
inline bool all (Double2 mask) noexcept { return _mm_movemask_pd (mask.v) == 3; }
// x with the sign of s (the sign bit of s, the rest of x).
inline Double2 copySign (Double2 x, Double2 s) noexcept
{
    // Only bit 63 is set, which as a double is -0.0.
    const __m128d signBit = _mm_castsi128_pd (_mm_set1_epi64x ((long long) 0x8000000000000000ULL));
    // The sign comes from s and the remaining 63 bits from x, so x may have either sign
    // beforehand: (3, -0.5) gives -3, and so does (-3, -0.5).
    return Double2 (_mm_or_pd (_mm_and_pd (s.v, signBit), _mm_andnot_pd (signBit, x.v)));
}
// For t = n + 0x1.8p52 with a whole n in -1022..1023: 2^n (the bits of t plus the exponent bias, moved into
// the exponent field).
inline Double2 powerOfTwoFromRounded (Double2 t) noexcept
{
    // The low bits of t hold n. For n = 3, adding 1023 leaves 0x402 in the lowest 12 bits; the
    // shift by 52 discards everything above them and gives 0x4020000000000000, which is 8.0. At n
    // = 1024 the exponent field would be all ones, which is infinity.
    return Double2 (_mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (_mm_castpd_si128 (t.v), _mm_set1_epi64x (1023)), 52)));
}
#else
struct Double2
{
    double v[2];

    Double2() noexcept : v { 0, 0 } {}
    Double2 (double x) noexcept : v { x, x } {}
    Double2 (double a, double b) noexcept : v { a, b } {}

    static Double2 load (const double* p) noexcept { return { p[0], p[1] }; }
    void store (double* p) const noexcept { p[0] = v[0]; p[1] = v[1]; }
    static Double2 fromFloats (float a, float b) noexcept { return Double2 ((double) a, (double) b); }

    template <typename Op>
    static Double2 map (Double2 a, Double2 b, Op op) noexcept { return { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]) }; }
    // The 64-bit version of the lane mask; the same caution applies, as all ones is a NaN here
    // too.
    static double mask (bool c) noexcept
    {
        const uint64_t m = c ? ~(uint64_t) 0 : 0;
        double d;
        std::memcpy (&d, &m, 8);
        return d;
    }
    // Bitwise work on whole doubles through uint64_t copies, used by the operators & and | and by
    // select.
    template <typename Op>
    static Double2 bits (Double2 a, Double2 b, Op op) noexcept
    {
        Double2 r;
        for (int i = 0; i < 2; ++i)
        {
            uint64_t x, y;
            std::memcpy (&x, &a.v[i], 8);
            std::memcpy (&y, &b.v[i], 8);
            const uint64_t z = op (x, y);
            std::memcpy (&r.v[i], &z, 8);
        }
        return r;
    }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return x + y; }); }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return x - y; }); }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return x * y; }); }
    friend Double2 operator/ (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return x / y; }); }
    Double2& operator+= (Double2 b) noexcept { return *this = *this + b; }
    Double2& operator-= (Double2 b) noexcept { return *this = *this - b; }
    Double2& operator*= (Double2 b) noexcept { return *this = *this * b; }

    friend Double2 operator> (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return mask (x > y); }); }
    friend Double2 operator< (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return mask (x < y); }); }
    friend Double2 operator>= (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return mask (x >= y); }); }
    friend Double2 operator<= (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return mask (x <= y); }); }
    friend Double2 operator== (Double2 a, Double2 b) noexcept { return map (a, b, [] (double x, double y) { return mask (x == y); }); }
    friend Double2 operator& (Double2 a, Double2 b) noexcept { return bits (a, b, [] (uint64_t x, uint64_t y) { return x & y; }); }
    friend Double2 operator| (Double2 a, Double2 b) noexcept { return bits (a, b, [] (uint64_t x, uint64_t y) { return x | y; }); }

    double operator[] (int i) const noexcept { return v[i]; }
};

// The float goes through a volatile: GCC 12 at -O2 and above vectorises x - (double) (float) x, with the
// float also stored, into x - x (Space's line sines lost the remainder they carry beside the float).
inline double roundedToFloat (double x) noexcept
{
    volatile float f = (float) x;
    return (double) f;
}
// Calls the scalar overload above for each lane, so both lanes go through its volatile.
inline Double2 roundedToFloat (Double2 x) noexcept { return { roundedToFloat (x.v[0]), roundedToFloat (x.v[1]) }; }
inline Double2 min (Double2 a, Double2 b) noexcept { return Double2::map (a, b, [] (double x, double y) { return x < y ? x : y; }); }
inline Double2 max (Double2 a, Double2 b) noexcept { return Double2::map (a, b, [] (double x, double y) { return x > y ? x : y; }); }
inline Double2 select (Double2 mask, Double2 a, Double2 b) noexcept
{
    return (mask & a) | Double2::bits (mask, b, [] (uint64_t m, uint64_t y) { return ~m & y; });
}
inline Double2 abs (Double2 x) noexcept { return { std::fabs (x.v[0]), std::fabs (x.v[1]) }; }
// The lanes are examined as integers because a set mask lane is a NaN and a clear one is zero; the
// OR is nonzero as soon as one lane is set.
inline bool any (Double2 mask) noexcept
{
    uint64_t a, b;
    std::memcpy (&a, &mask.v[0], 8);
    std::memcpy (&b, &mask.v[1], 8);
    return (a | b) != 0;
}
inline bool all (Double2 mask) noexcept
{
    uint64_t a, b;
    std::memcpy (&a, &mask.v[0], 8);
    std::memcpy (&b, &mask.v[1], 8);
    // A single AND is enough because each mask lane is either all ones or all zeros: the result is
    // nonzero only when both are set.
    return (a & b) != 0;
}
inline Double2 copySign (Double2 x, Double2 s) noexcept { return { std::copysign (x.v[0], s.v[0]), std::copysign (x.v[1], s.v[1]) }; }
// Declared ahead of its definition further down because the Double2 overload on the next line
// calls it for each lane and must already see the double version.
inline double powerOfTwoFromRounded (double t) noexcept;
inline Double2 powerOfTwoFromRounded (Double2 t) noexcept { return { powerOfTwoFromRounded (t.v[0]), powerOfTwoFromRounded (t.v[1]) }; }
#endif

// The scalar double counterparts.
inline double min (double a, double b) noexcept { return a < b ? a : b; }
inline double max (double a, double b) noexcept { return a > b ? a : b; }
inline double abs (double x) noexcept { return std::fabs (x); }
// Comparing two scalars gives a bool, so a template that writes select (x > y, a, b) compiles for
// double and Double2 alike. Both a and b are evaluated in either case, as with lanes.
inline double select (bool mask, double a, double b) noexcept { return mask ? a : b; }
// With a single value, any and all are the mask itself; they exist so that early-exit tests in
// shared templates also compile for scalars.
inline bool any (bool mask) noexcept { return mask; }
inline bool all (bool mask) noexcept { return mask; }
inline double copySign (double x, double s) noexcept { return std::copysign (x, s); }
inline double powerOfTwoFromRounded (double t) noexcept
{
    uint64_t bits;
    std::memcpy (&bits, &t, 8);
    // The same steps as the SSE2 version on one value. For n = 0 the low 12 bits become 0x3ff, and
    // the shift gives 1.0.
    bits = (bits + 1023) << 52;
    double r;
    std::memcpy (&r, &bits, 8);
    return r;
}

// Asks the cache for the memory at p ahead of a read (or a write), where the compiler offers a way to.
inline void prefetch (const void* p) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    // Only a hint: it changes no data, and an address that cannot be read does not fault, so
    // running a little past the end of a buffer does no harm.
    __builtin_prefetch (p);
#else
    (void) p;
#endif
}
inline void prefetchForWrite (const void* p) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    // The second argument, 1, announces a write, so the processor may fetch the cache line ready
    // for modification.
    __builtin_prefetch (p, 1);
#else
    (void) p;
#endif
}

// The scalar counterparts, so that one template serves floats and lanes (min and max as the SSE2 forms).
inline float min (float a, float b) noexcept { return a < b ? a : b; }
// For NaN or equal arguments this returns b, so a scalar tail of a loop agrees with the lanes
// before it.
inline float max (float a, float b) noexcept { return a > b ? a : b; }
inline float abs (float x) noexcept { return std::fabs (x); }
// Goes through uint32_t so that bits shifted into or past the sign position are well defined, and
// gives the same bits as one lane of Int4.
template <int n> int32_t shiftLeft (int32_t x) noexcept { return (int32_t) ((uint32_t) x << n); }
template <int n> int32_t shiftRight (int32_t x) noexcept { return x >> n; }
inline float select (bool mask, float a, float b) noexcept { return mask ? a : b; }
// The same precondition as for lanes: the truncated value must fit in an int32_t, so limit x first
// where it could be huge or NaN.
inline int32_t truncate (float x) noexcept { return (int32_t) x; }
inline float toFloat (int32_t x) noexcept { return (float) x; }
inline float asFloat (int32_t x) noexcept { float f; std::memcpy (&f, &x, 4); return f; }
// The inverse of asFloat: 1.0f gives 0x3f800000. For positive finite floats the integers sort in
// the same order as the values.
inline int32_t asInt (float x) noexcept { int32_t i; std::memcpy (&i, &x, 4); return i; }
} // namespace koband::dsp
