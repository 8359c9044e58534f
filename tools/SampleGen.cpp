// Generates the factory one-shot samples (resources/samples/*.wav) from seeded noise and metallic partials.
//
// Usage: PlinqSampleGen OUTPUT_FOLDER
//
// The output is byte-for-byte reproducible: every random value comes from a generator seeded by the file
// name, and all the arithmetic is plain IEEE double arithmetic (the few transcendental functions are
// computed here with series and exact power-of-two scaling, so the result does not depend on the C
// library's sin or exp). Build without -ffast-math and without floating-point contraction.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

namespace
{
//==============================================================================
// Deterministic maths.

constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double twoPi = 2.0 * pi;
// ln 2 is split in two: the high part has enough trailing zero bits that its product with any k
// used below is exact, and the low part supplies the digits it lacks.
constexpr double ln2Hi = 6.93147180369123816490e-01;
constexpr double ln2Lo = 1.90821492927058770002e-10;
constexpr double invLn2 = 1.44269504088896338700e+00;

// Splits x into k * ln 2 + r, sums the series for the small r, then multiplies by 2^k. For x = 1:
// k = 1, r = 0.30685, the series gives 1.35914, and doubling it gives 2.71828.
double detExp (double x)
{
    // The two limits keep 2^k within the range of normal doubles: e^-700 is about 1e-304 and e^700
    // about 1e304, so the result neither turns subnormal nor overflows.
    if (x < -700.0)
        return 0.0;
    if (x > 700.0)
        x = 700.0;

    const double k = std::floor (x * invLn2 + 0.5);
    // The high part has to go first. Subtracting k times a single rounded ln 2 would lose the low
    // bits of r, and with them the last digits of the result.
    const double r = (x - k * ln2Hi) - k * ln2Lo;

    // Taylor series; |r| <= 0.35, so 14 terms reach full double precision.
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 14; ++n)
    {
        term = term * r / (double) n;
        sum += term;
    }
    // Only the exponent changes here, so this step adds no rounding error.
    return std::ldexp (sum, (int) k);
}

double detPow2 (double x) { return detExp (x * (ln2Hi + ln2Lo)); }

// Brings x to within half a turn of zero, then folds the outer quarters inwards with sin (pi - r)
// = sin (r), so the series sees at most pi / 2. For x = 3, r becomes 0.14159. The reduction uses a
// rounded 2 pi and so loses accuracy for large x; the callers here stay within two turns.
double detSin (double x)
{
    double r = x - twoPi * std::floor (x / twoPi + 0.5);
    if (r > 0.5 * pi)
        r = pi - r;
    else if (r < -0.5 * pi)
        r = -pi - r;

    const double r2 = r * r;
    double term = r, sum = r;
    // Nine passes reach the r^19 term. At r = pi / 2 the first term left out is about 2.6e-16,
    // close to the spacing of doubles near 1.
    for (int n = 1; n <= 9; ++n)
    {
        // Each factorial is built from the one before: n = 1 divides by 2 * 3 and n = 2 by 4 * 5,
        // which together make 5! = 120.
        term = -term * r2 / (double) ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double detCos (double x) { return detSin (x + 0.5 * pi); }

// Uses (e^2x - 1) / (e^2x + 1). Beyond 20 the distance from 1 is below 1e-17, which a double
// cannot show, so the early returns lose nothing.
double detTanh (double x)
{
    if (x > 20.0)
        return 1.0;
    if (x < -20.0)
        return -1.0;
    const double e = detExp (2.0 * x);
    return (e - 1.0) / (e + 1.0);
}

//==============================================================================
// Seeded randomness (SplitMix64), seeded from the file name.

class Rng
{
public:
    explicit Rng (uint64_t seed) : state (seed) {}

    // The state is a plain counter stepped by an odd constant, so it passes through all 2^64
    // values before repeating; the shifts and multiplications scramble only the returned copy.
    // Each call moves the sequence on, so adding, removing or reordering draws in a sound changes
    // what follows in that file.
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double unit() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [-1, 1).
    double bipolar() { return 2.0 * unit() - 1.0; }
    double range (double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    uint64_t state;
};

// The bytes are read as unsigned char so that the hash does not depend on whether plain char is
// signed. The multiplication is meant to wrap modulo 2^64.
uint64_t fnv1a (const std::string& s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s)
    {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

//==============================================================================
// Filters.

struct Biquad
{
    // The defaults pass the input through unchanged until set() is called.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    enum class Type { lowPass, highPass, bandPass };

    // Computes second-order coefficients from the cutoff and q, which must be above zero. The
    // state in z1 and z2 is left alone, so only a freshly made filter starts from silence.
    void set (Type type, double hz, double q, double sr)
    {
        // Keeps the cutoff below half the sample rate. At 44100 Hz the limit is 19845 Hz, which
        // the Sharp hat's low-pass can exceed: 19000 * 1.08 = 20520.
        hz = std::min (hz, 0.45 * sr);
        const double w = twoPi * hz / sr;
        const double cw = detCos (w), sw = detSin (w);
        const double alpha = sw / (2.0 * q);
        const double a0 = 1.0 + alpha;
        switch (type)
        {
            // The numerator sums to 2 * (1 - cw), as does the denominator, so the gain at 0 Hz is
            // exactly one in theory.
            case Type::lowPass:
                b0 = (1.0 - cw) * 0.5;
                b1 = 1.0 - cw;
                b2 = b0;
                break;
            case Type::highPass:
                b0 = (1.0 + cw) * 0.5;
                b1 = -(1.0 + cw);
                b2 = b0;
                break;
            // This form has a gain of one at the centre frequency whatever q is, so q changes the
            // width of the band but not its peak level.
            case Type::bandPass:
                b0 = alpha;
                b1 = 0.0;
                b2 = -alpha;
                break;
        }
        // process() assumes a leading denominator coefficient of 1, so all the others are divided
        // by a0.
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 = -2.0 * cw / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        const double y = b0 * x + z1;
        // z1 needs the z2 of the previous sample, so it must be updated before z2.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Two cascaded sections for a steeper slope.
struct Biquad2
{
    // Each section keeps its own state. With q = 0.7071 each is 3 dB down at the cutoff, so the
    // pair is 6 dB down there and falls at 24 dB per octave.
    Biquad a, b;
    void set (Biquad::Type type, double hz, double q, double sr)
    {
        a.set (type, hz, q, sr);
        b.set (type, hz, q, sr);
    }
    double process (double x) { return b.process (a.process (x)); }
};

//==============================================================================
// Oscillators.

// Band-limited square wave (polyBLEP), the classic source of metallic clangour.
struct Square
{
    // phase counts cycles in [0, 1) and inc is the frequency divided by the sample rate. inc must
    // stay below 0.5, or the two smoothing zones around an edge would overlap.
    double phase = 0, inc = 0;

    // Correction for a rising edge at t = 0, non-zero only within one sample on either side of it.
    // It runs from 0 up to 1 just before the edge and from -1 back to 0 after it, which rounds off
    // the jump.
    static double blep (double t, double dt)
    {
        if (t < dt)
        {
            t /= dt;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - dt)
        {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }

    double next()
    {
        // At phase 0 the raw value 1 and the correction -1 add up to 0, the middle of the jump.
        double v = phase < 0.5 ? 1.0 : -1.0;
        v += blep (phase, inc);
        // The falling edge lies half a cycle away, so the same correction is taken at the shifted
        // phase and subtracted.
        double p2 = phase + 0.5;
        p2 -= std::floor (p2);
        v -= blep (p2, inc);
        phase += inc;
        if (phase >= 1.0)
            phase -= 1.0;
        return v;
    }
};

// A decaying sine partial, run as a rotating phasor (one complex multiply per sample). Over the few
// seconds of a sample the phasor's length drifts by far less than one 24-bit step.
struct Partial
{
    double re = 1, im = 0, rotRe = 1, rotIm = 0, amp = 0, decay = 1; // decay: per-sample multiplier

    // startPhase is in cycles, not radians. amp and decay are not set here: with amp at its
    // default of 0 the partial stays silent until the caller gives it a level.
    void start (double hz, double startPhase, double sr)
    {
        re = detCos (twoPi * startPhase);
        im = detSin (twoPi * startPhase);
        rotRe = detCos (twoPi * hz / sr);
        rotIm = detSin (twoPi * hz / sr);
    }

    double next()
    {
        // The imaginary part is the output, so a start phase of 0 begins at zero without a step.
        const double v = amp * im;
        // The new real part waits in r because the next line still needs the old one.
        const double r = re * rotRe - im * rotIm;
        im = im * rotRe + re * rotIm;
        re = r;
        amp *= decay;
        return v;
    }
};

double decayPerSample (double tauSeconds, double sr) { return detExp (-1.0 / (tauSeconds * sr)); }

//==============================================================================
// The catalogue: kinds, tone words and how many files of each.

enum class Kind { closedHat, crash, openHat, ride, shaker, tick };

struct KindInfo
{
    Kind kind;
    const char* name;
    int perTone[7]; // Dark, Warm, Round, Punchy, Crisp, Bright, Sharp
};

// The counts add up to 125 files. Changing one renumbers the later files of the same kind, and
// since the number is part of the name that seeds the generator, those files also change their
// sound.
const KindInfo kinds[] = {
    { Kind::closedHat, "Closed Hat", { 4, 4, 3, 4, 3, 4, 3 } },
    { Kind::crash, "Crash", { 3, 2, 2, 2, 2, 2, 2 } },
    { Kind::openHat, "Open Hat", { 3, 3, 3, 3, 3, 3, 2 } },
    { Kind::ride, "Ride", { 5, 4, 4, 5, 4, 4, 4 } },
    { Kind::shaker, "Shaker", { 2, 1, 2, 1, 2, 1, 1 } },
    { Kind::tick, "Tick", { 4, 4, 3, 4, 3, 4, 3 } },
};

// The order must match perTone and tones, which share the same index. The words go into the file
// names, so rewording one reseeds its sounds.
const char* const toneNames[7] = { "Dark", "Warm", "Round", "Punchy", "Crisp", "Bright", "Sharp" };

// How a tone word shapes a sound, independently of its kind.
struct Tone
{
    double bright;     // 0 (dark) .. 1 (sharp): filter openings and partial tilt
    double lowPassHz;  // top of the spectrum
    double highPassHz; // bottom of the hat and tick spectrum
    double noise;      // share of noise against metal
    double attackMs;   // onset ramp
    double click;      // level of the stick transient
    double decay;      // decay-time scale
    double pitch;      // scale of the metallic partials' frequencies
    double body;       // extra low-mid body (punch)
};

const Tone tones[7] = {
    //  bright  lowPass  highPass noise  attack click  decay  pitch  body
    { 0.00, 4200.0, 900.0, 0.40, 1.5, 0.00, 1.30, 0.78, 0.0 },   // Dark
    { 0.18, 6000.0, 1400.0, 0.40, 1.0, 0.10, 1.15, 0.88, 0.2 },  // Warm
    { 0.35, 7600.0, 2000.0, 0.30, 4.0, 0.00, 1.05, 0.95, 0.1 },  // Round
    { 0.50, 10000.0, 1800.0, 0.45, 0.15, 0.90, 0.80, 1.00, 0.8 }, // Punchy
    { 0.70, 13500.0, 4800.0, 0.70, 0.30, 0.45, 0.70, 1.10, 0.0 }, // Crisp
    { 0.85, 16000.0, 5800.0, 0.55, 0.40, 0.25, 1.00, 1.22, 0.0 }, // Bright
    { 1.00, 19000.0, 7500.0, 0.60, 0.05, 0.70, 0.62, 1.35, 0.0 }, // Sharp
};

// fileName serves twice, as the name on disk and as the seed of every random value in the sound.
struct CatalogueEntry
{
    Kind kind;
    int tone;
    std::string fileName;
    int sampleRate;
};

// Pads to at least two digits: 7 gives "07", while 100 would keep its three digits. The buffer has
// room for any int.
std::string twoDigits (int n)
{
    char buf[16];
    std::snprintf (buf, sizeof (buf), "%02d", n);
    return buf;
}

std::vector<CatalogueEntry> catalogue()
{
    std::vector<CatalogueEntry> list;
    for (const auto& k : kinds)
    {
        // The number runs on across the tones and restarts with each kind: Closed Hat Dark takes
        // 01 to 04, Warm 05 to 08, and so on up to Sharp with 23 to 25.
        int number = 1;
        for (int t = 0; t < 7; ++t)
        {
            for (int i = 0; i < k.perTone[t]; ++i, ++number)
            {
                CatalogueEntry s;
                s.kind = k.kind;
                s.tone = t;
                s.fileName = std::string ("Plinq ") + k.name + " " + toneNames[t] + " " + twoDigits (number) + ".wav";
                s.sampleRate = 48000;
                // A single file is rendered at 44100 Hz. The test is on the full name, so it stops
                // matching if the counts or words above move number 24 out of Sharp.
                if (s.fileName == "Plinq Closed Hat Sharp 24.wav")
                    s.sampleRate = 44100;
                list.push_back (s);
            }
        }
    }
    return list;
}

//==============================================================================
// Sound design.

// Ratios of six square oscillators: an inharmonic cluster that reads as a struck cymbal.
const double metalRatios[6] = { 1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637 };

struct Metal
{
    Square osc[6];

    // Takes two draws per oscillator, detuning first and then phase. The detuning of up to 0.4
    // percent and the scattered phases keep the six squares from starting in step.
    void init (double f0, double sr, Rng& rng)
    {
        for (int i = 0; i < 6; ++i)
        {
            osc[i].inc = f0 * metalRatios[i] * (1.0 + 0.004 * rng.bipolar()) / sr;
            osc[i].phase = rng.unit();
        }
    }

    double next()
    {
        double v = 0;
        for (auto& o : osc)
            v += o.next();
        return v / 6.0;
    }
};

// Rounds to the nearest pair of frames: 0.0701 s at 48000 Hz is 3364.8 frames and becomes 3364.
int framesFor (double seconds, int sr)
{
    const int frames = (int) std::floor (seconds * sr * 0.5 + 0.5) * 2; // even, so the data chunk needs no pad byte
    return frames;
}

// Shared by both hats: filtered metal and noise under a decaying envelope.
std::vector<double> hat (const Tone& tone, double sr, Rng& rng, bool open)
{
    // These draws come before all others and their order is part of the sound.
    const double v1 = rng.unit(), v2 = rng.unit(), v3 = rng.unit();
    // Before the tone's scale, the decay time is 130 to 250 ms for an open hat and 16 to 32 ms for
    // a closed one.
    const double tau = (open ? 0.13 + 0.12 * v2 : 0.016 + 0.016 * v2) * tone.decay;
    const double attack = tone.attackMs * 0.001;
    // The length follows the decay: after 5.5 time constants the envelope is at about 0.4 percent,
    // after 7.5 at about 0.06 percent. The clamp bounds the extremes.
    const double seconds = std::clamp (attack + tau * (open ? 5.5 : 7.5), open ? 0.45 : 0.07, open ? 1.25 : 0.28);
    const int frames = framesFor (seconds, (int) sr);
    // For a closed hat this equals the frame count, so the fade in the loop does not run, nor does
    // its division by zero; finish() smooths the end instead.
    const double fadeStart = (open ? 0.75 : 1.0) * frames;

    Metal metal;
    metal.init ((320.0 + 140.0 * v1) * tone.pitch, sr, rng);

    Biquad2 hp, lp;
    hp.set (Biquad::Type::highPass, tone.highPassHz + (open ? 0.0 : 1500.0), 0.7071, sr);
    lp.set (Biquad::Type::lowPass, tone.lowPassHz * (0.92 + 0.16 * v3), 0.7071, sr);
    Biquad peak;
    peak.set (Biquad::Type::bandPass, 7000.0 + 5000.0 * tone.bright, 1.2, sr);
    Biquad bodyFilter;
    bodyFilter.set (Biquad::Type::bandPass, 1900.0 + 600.0 * v1, 1.5, sr);
    Biquad clickHp;
    clickHp.set (Biquad::Type::highPass, 2500.0, 0.7071, sr);

    const double d = decayPerSample (tau, sr);
    const double dFast = decayPerSample (tau * 0.25, sr);
    const double dBody = decayPerSample (0.012, sr);
    double env = 1.0, envFast = 1.0, envBody = 1.0;

    std::vector<double> out ((size_t) frames);
    for (int n = 0; n < frames; ++n)
    {
        const double t = n / sr;
        const double m = metal.next();
        const double w = rng.bipolar();
        const double src = m * (1.0 - tone.noise) + w * tone.noise * 1.3;

        double s = hp.process (src);
        // The band is added in parallel, lifting its centre to 1.6 times the level and leaving
        // distant frequencies nearly as they were.
        s = s + 0.6 * peak.process (s);
        s = lp.process (s);

        // The guard avoids dividing by an attack of zero.
        const double onset = attack > 0 ? std::min (1.0, t / attack) : 1.0;
        const double shape = open ? 0.7 * env + 0.3 * envFast : env;
        double y = s * onset * shape;

        // The body is taken from the unfiltered source, because the hat's high-pass would remove
        // much of this region. It also bypasses the onset ramp and has its own 12 ms decay.
        if (tone.body > 0)
            y += tone.body * 1.2 * bodyFilter.process (src) * envBody;
        // The click takes an extra draw per sample during its 2 ms, so a tone with a click also
        // gets a different noise sequence from the second sample on.
        if (t < 0.002 && tone.click > 0)
            y += tone.click * clickHp.process (rng.bipolar()) * (1.0 - t / 0.002);
        // Half a cosine takes the gain smoothly from 1 at fadeStart towards 0 at the end.
        if (n > fadeStart)
            y *= 0.5 + 0.5 * detCos (pi * (n - fadeStart) / (frames - fadeStart));

        out[(size_t) n] = y;
        env *= d;
        envFast *= dFast;
        envBody *= dBody;
    }
    return out;
}

// A bell-like ping over a wash of metal and noise.
std::vector<double> ride (const Tone& tone, double sr, Rng& rng)
{
    const double v1 = rng.unit(), v2 = rng.unit();
    // The tone's decay scale counts for only a fifth here: 0.62 for Sharp becomes 0.924.
    const double tau = (0.20 + 0.08 * v2) * (0.8 + 0.2 * tone.decay);
    const double seconds = std::clamp (tau * 5.2, 0.9, 1.7);
    const int frames = framesFor (seconds, (int) sr);

    static const double bellRatios[10] = { 1.0, 2.02, 2.76, 3.41, 4.17, 5.43, 6.79, 8.21, 9.63, 11.24 };
    const double f0 = (360.0 + 180.0 * v1) * tone.pitch;
    std::vector<Partial> partials;
    for (int k = 0; k < 10; ++k)
    {
        // Each ratio gets two partials 0.21 to 0.31 percent apart, which beat slowly: around 1000
        // Hz, two to three times a second.
        for (int pair = 0; pair < 2; ++pair)
        {
            Partial p;
            const double f = f0 * bellRatios[k] * (pair == 0 ? 1.0 : 1.0021 + 0.001 * rng.unit());
            // Guards against aliasing if the table grows. With the present numbers the highest
            // partial is near 540 * 1.35 * 11.24 = 8194 Hz.
            if (f > 0.45 * sr)
                continue;
            p.start (f, rng.unit(), sr);
            // The tilt weakens the higher partials: at k = 9 it is about 0.02 for Dark and 0.54
            // for Sharp.
            const double tilt = detPow2 (-(1.2 - 1.0 * tone.bright) * (double) k * 0.5);
            p.amp = 0.5 * tilt * (0.6 + 0.4 * rng.unit());
            // Higher partials also die sooner; the factor falls from 1.1 at k = 0 to 0.47 at k = 9
            // before the random spread.
            p.decay = decayPerSample (tau * (1.1 - 0.07 * k) * (0.85 + 0.3 * rng.unit()), sr);
            partials.push_back (p);
        }
    }

    Metal metal;
    metal.init (f0 * 1.31, sr, rng);
    Biquad washBand;
    washBand.set (Biquad::Type::bandPass, 4500.0 + 6000.0 * tone.bright, 0.9, sr);
    Biquad2 lp, hp;
    lp.set (Biquad::Type::lowPass, tone.lowPassHz + 2000.0, 0.7071, sr);
    hp.set (Biquad::Type::highPass, 220.0, 0.7071, sr);
    Biquad clickHp;
    clickHp.set (Biquad::Type::highPass, 3000.0, 0.7071, sr);

    // The floor of 0.3 ms keeps the division by attack valid and the start free of a step. Round's
    // 4 ms becomes 2.4 ms, and Sharp's 0.05 ms meets the floor.
    const double attack = std::max (0.0003, tone.attackMs * 0.0006);
    const double dWash = decayPerSample (tau * 0.75, sr);
    double wash = 1.0;
    const double washLevel = 0.8 + 0.6 * tone.bright;
    const double fadeStart = 0.8 * frames;

    std::vector<double> out ((size_t) frames);
    for (int n = 0; n < frames; ++n)
    {
        const double t = n / sr;
        double bell = 0;
        for (auto& p : partials)
            bell += p.next();

        // One draw per sample feeds both the wash and the stick click.
        const double noise = rng.bipolar();
        const double w = washBand.process (0.6 * metal.next() + 0.8 * noise) * wash * washLevel * 2.0;
        double y = bell + w;
        if (t < 0.003)
            y += (0.35 + tone.click) * clickHp.process (noise) * (1.0 - t / 0.003);

        y = hp.process (lp.process (y)) * std::min (1.0, t / attack);
        if (n > fadeStart)
            y *= 0.5 + 0.5 * detCos (pi * (n - fadeStart) / (frames - fadeStart));
        out[(size_t) n] = y;
        wash *= dWash;
    }
    return out;
}

// A dense, splashy wash: many inharmonic partials and noise, a short swell and a long fall.
std::vector<double> crash (const Tone& tone, double sr, Rng& rng)
{
    const double v1 = rng.unit(), v2 = rng.unit();
    const double tau = (0.30 + 0.06 * v2) * (0.75 + 0.25 * tone.decay);
    const double seconds = std::clamp (tau * 6.2, 1.6, 2.3);
    const int frames = framesFor (seconds, (int) sr);

    const double fLow = (380.0 + 100.0 * v1) * tone.pitch;
    const double octaves = 4.2 + 1.3 * tone.bright;
    std::vector<Partial> partials;
    for (int k = 0; k < 48; ++k)
    {
        Partial p;
        // The position is uniform in octaves rather than in hertz, so the partials do not crowd
        // into the top. For Dark, pos = 0.5 lies 2.1 octaves, about 4.3 times, above fLow.
        const double pos = rng.unit();
        const double f = fLow * detPow2 (octaves * pos);
        // Sharp can reach 648 * 2^5.5, about 29300 Hz, so some partials are dropped here. A
        // dropped one has used a single draw, and the next one continues from there.
        if (f > 0.45 * sr)
            continue;
        p.start (f, rng.unit(), sr);
        // Dividing by 8 keeps the sum of up to 48 partials in proportion to the noise.
        p.amp = (0.3 + 0.7 * rng.unit()) * detPow2 (-(1.0 - tone.bright) * 2.5 * pos) / 8.0;
        p.decay = decayPerSample (tau * (1.2 - 0.5 * pos) * (0.8 + 0.4 * rng.unit()), sr);
        partials.push_back (p);
    }

    Metal metal;
    metal.init (fLow * 1.7, sr, rng);
    Biquad2 lp, hp;
    lp.set (Biquad::Type::lowPass, tone.lowPassHz * 1.05, 0.7071, sr);
    hp.set (Biquad::Type::highPass, 450.0 + 600.0 * tone.bright, 0.7071, sr);
    Biquad sheen;
    sheen.set (Biquad::Type::bandPass, 5000.0 + 5000.0 * tone.bright, 0.8, sr);

    // In seconds: Sharp swells in about 4 ms, Dark in 10 and Round in 20.
    const double swell = 0.004 + 0.004 * tone.attackMs;
    const double dLong = decayPerSample (tau, sr);
    const double dSplash = decayPerSample (0.06 + 0.02 * v1, sr);
    double envLong = 1.0, envSplash = 1.0;
    const double noiseLevel = 0.5 + 0.4 * tone.noise;
    const double fadeStart = 0.82 * frames;

    std::vector<double> out ((size_t) frames);
    for (int n = 0; n < frames; ++n)
    {
        const double t = n / sr;
        double tonal = 0;
        for (auto& p : partials)
            tonal += p.next();

        const double noise = rng.bipolar();
        const double m = metal.next();
        const double splash = sheen.process (noise + 0.5 * m) * envSplash * 1.5;
        double y = tonal + (noise * noiseLevel * 0.6 + 0.3 * m) * envLong + splash;
        y = hp.process (lp.process (y));
        // Quiet samples pass almost unchanged, since the slope at zero is 1; loud ones level off
        // at 1 / 1.3 = 0.77. An input of 1.0 comes out at about 0.66.
        y = detTanh (1.3 * y) / 1.3; // a little grit on the peak
        y *= std::min (1.0, t / swell);
        if (n > fadeStart)
            y *= 0.5 + 0.5 * detCos (pi * (n - fadeStart) / (frames - fadeStart));
        out[(size_t) n] = y;
        envLong *= dLong;
        envSplash *= dSplash;
    }
    return out;
}

// Two or three shakes of filtered noise with grains of beads, each swelling in and falling away.
std::vector<double> shaker (const Tone& tone, double sr, Rng& rng)
{
    // The draw times two truncates to 0 or 1, hence two or three grains.
    const int grains = 2 + (int) (rng.unit() * 2.0);
    const double gap = 0.045 + 0.03 * rng.unit();
    const double rise = (0.006 + 0.006 * tone.attackMs) * (0.8 + 0.4 * rng.unit());
    const double tau = (0.022 + 0.012 * rng.unit()) * tone.decay;
    const double seconds = std::clamp (gap * (grains - 1) + rise + tau * 6.0, 0.15, 0.40);
    const int frames = framesFor (seconds, (int) sr);

    Biquad2 band;
    band.set (Biquad::Type::bandPass, 3200.0 + 7000.0 * tone.bright, 1.1, sr);
    Biquad2 hp;
    hp.set (Biquad::Type::highPass, 1200.0 + 1500.0 * tone.bright, 0.7071, sr);
    Biquad2 lp;
    lp.set (Biquad::Type::lowPass, tone.lowPassHz, 0.7071, sr);

    std::vector<double> onsets, levels;
    for (int g = 0; g < grains; ++g)
    {
        // Later onsets move by up to 10 percent. The first stays at 0 because g is 0, though it
        // still uses a draw.
        onsets.push_back (g * gap * (0.9 + 0.2 * rng.unit()));
        levels.push_back (g == 0 ? 1.0 : 0.55 + 0.3 * rng.unit());
    }

    const double beadRate = 250.0 + 900.0 * tone.bright; // bead impacts per second
    std::vector<double> out ((size_t) frames);
    for (int n = 0; n < frames; ++n)
    {
        const double t = n / sr;
        double env = 0;
        for (int g = 0; g < grains; ++g)
        {
            const double u = t - onsets[(size_t) g];
            if (u < 0)
                continue;
            // Linear rise, then exponential fall; both give 1 at u = rise, so they join without a
            // step.
            const double e = u < rise ? u / rise : detExp (-(u - rise) / tau);
            env += levels[(size_t) g] * e;
        }
        double x = rng.bipolar();
        // The impacts per second become a chance per sample: for Dark 250 / 48000, about one
        // sample in 192.
        if (rng.unit() < beadRate / sr)
            x += 6.0 * rng.bipolar();
        double y = band.process (x) * 2.0 + 0.4 * tone.bright * hp.process (x);
        y = lp.process (y);
        // The envelope comes after the filters, so it also shapes the ringing that the bead
        // impacts leave in them.
        out[(size_t) n] = y * env;
    }
    return out;
}

// A short pitched click: a sine blip with a noise edge and a faint metallic ping.
std::vector<double> tick (const Tone& tone, double sr, Rng& rng)
{
    const double v1 = rng.unit(), v2 = rng.unit();
    const double f = (900.0 + 4200.0 * tone.bright) * (0.92 + 0.16 * v1);
    const double tau = (0.0045 + 0.003 * v2) * tone.decay;
    const double attack = 0.00005 + tone.attackMs * 0.00015;
    const double seconds = std::clamp (attack + tau * 9.0, 0.052, 0.10);
    const int frames = framesFor (seconds, (int) sr);

    Partial blip, ping1, ping2;
    // All three partials start at phase 0, so the tick begins from zero.
    blip.start (f, 0.0, sr);
    blip.amp = 1.0;
    blip.decay = decayPerSample (tau, sr);
    ping1.start (f * 2.31, 0.0, sr);
    ping1.amp = 0.25 + 0.35 * tone.bright;
    ping1.decay = decayPerSample (tau * 0.5, sr);
    ping2.start (f * 3.73, 0.0, sr);
    ping2.amp = 0.15 + 0.3 * tone.bright;
    ping2.decay = decayPerSample (tau * 0.35, sr);

    Biquad2 hp;
    hp.set (Biquad::Type::highPass, 600.0 + tone.highPassHz * 0.5, 0.7071, sr);
    Biquad lp;
    lp.set (Biquad::Type::lowPass, tone.lowPassHz, 0.7071, sr);
    Biquad noiseHp;
    noiseHp.set (Biquad::Type::highPass, 2000.0 + 6000.0 * tone.bright, 0.7071, sr);
    const double clickTime = 0.0008 + 0.0008 * (1.0 - tone.bright);
    const double clickLevel = 0.3 + 0.6 * tone.click + 0.4 * tone.bright;

    std::vector<double> out ((size_t) frames);
    for (int n = 0; n < frames; ++n)
    {
        const double t = n / sr;
        double y = blip.next() + ping1.next() + ping2.next();
        // The noise is drawn and filtered on every sample, though it is heard only during
        // clickTime.
        const double nz = noiseHp.process (rng.bipolar());
        if (t < clickTime)
            y += clickLevel * nz * (1.0 - t / clickTime);
        y = lp.process (hp.process (y)) * std::min (1.0, t / attack);
        out[(size_t) n] = y;
    }
    return out;
}

std::vector<double> render (const CatalogueEntry& s)
{
    // Each file gets a new generator, so its sound does not depend on which files were rendered
    // before it.
    Rng rng (fnv1a (s.fileName));
    const Tone& tone = tones[s.tone];
    const double sr = s.sampleRate;
    switch (s.kind)
    {
        case Kind::closedHat: return hat (tone, sr, rng, false);
        case Kind::openHat: return hat (tone, sr, rng, true);
        case Kind::ride: return ride (tone, sr, rng);
        case Kind::crash: return crash (tone, sr, rng);
        case Kind::shaker: return shaker (tone, sr, rng);
        case Kind::tick: return tick (tone, sr, rng);
    }
    return {};
}

// Removes DC, fades the last few milliseconds to silence and scales the peak to -1 dBFS.
void finish (std::vector<double>& x, double sr)
{
    // DC blocker.
    double prevIn = 0, prevOut = 0;
    // Sets the blocker's corner near 20 Hz; at 48000 Hz r is about 0.9974.
    const double r = detExp (-twoPi * 20.0 / sr);
    for (auto& v : x)
    {
        // The signal is overwritten in place, so the untouched input must be kept in prevIn before
        // v is replaced.
        const double y = v - prevIn + r * prevOut;
        prevIn = v;
        prevOut = y;
        v = y;
    }

    // 4 ms is 192 samples at 48000 Hz; a very short signal fades over its last quarter instead. i
    // counts back from the last sample, where the gain is lowest.
    const int fade = std::min ((int) x.size() / 4, (int) (0.004 * sr));
    for (int i = 0; i < fade; ++i)
    {
        const double g = 0.5 - 0.5 * detCos (pi * (double) i / (double) fade);
        x[x.size() - 1 - (size_t) i] *= g;
    }

    // Measured after the blocker and the fade, since both can change the peak.
    double peak = 0;
    for (double v : x)
        peak = std::max (peak, std::abs (v));
    const double target = 0.8912509381337456; // -1 dBFS
    // An all-zero signal stays at zero instead of being divided by zero.
    const double gain = peak > 0 ? target / peak : 0.0;
    for (auto& v : x)
        v *= gain;
}

//==============================================================================
// RIFF WAVE writer: a "fmt " chunk (PCM, mono, 24-bit) and a "data" chunk, nothing else.

void put16 (std::vector<unsigned char>& b, uint32_t v)
{
    // Low byte first, as RIFF requires on every machine.
    b.push_back ((unsigned char) (v & 0xff));
    b.push_back ((unsigned char) ((v >> 8) & 0xff));
}

void put32 (std::vector<unsigned char>& b, uint32_t v)
{
    put16 (b, v & 0xffff);
    put16 (b, v >> 16);
}

// Copies exactly four characters without a terminator, which is why "fmt " carries a space.
void putTag (std::vector<unsigned char>& b, const char* tag) { b.insert (b.end(), tag, tag + 4); }

std::vector<unsigned char> encodeWav (const std::vector<double>& x, int sampleRate)
{
    const uint32_t dataBytes = (uint32_t) x.size() * 3;
    std::vector<unsigned char> b;
    b.reserve (44 + dataBytes);
    putTag (b, "RIFF");
    // Counts everything after this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
    // header, then the samples.
    put32 (b, 36 + dataBytes);
    putTag (b, "WAVE");
    putTag (b, "fmt ");
    put32 (b, 16);
    put16 (b, 1); // linear PCM
    put16 (b, 1); // mono
    put32 (b, (uint32_t) sampleRate);
    // Bytes per second, followed by bytes per frame and bits per sample; the three must agree with
    // each other.
    put32 (b, (uint32_t) sampleRate * 3);
    put16 (b, 3);
    put16 (b, 24);
    putTag (b, "data");
    put32 (b, dataBytes);
    for (double v : x)
    {
        // Rounds to the nearest step, halves upwards. The peak that finish() leaves, 0.89125,
        // becomes about 7476354.
        long q = (long) std::floor (v * 8388607.0 + 0.5);
        q = std::clamp (q, -8388608L, 8388607L);
        // The low 24 bits of the two's complement form are what the file stores: -1 becomes
        // 0xffffff.
        const uint32_t u = (uint32_t) q & 0xffffffu;
        b.push_back ((unsigned char) (u & 0xff));
        b.push_back ((unsigned char) ((u >> 8) & 0xff));
        b.push_back ((unsigned char) ((u >> 16) & 0xff));
    }
    return b;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }

    const std::string folder = argv[1];
    size_t total = 0;
    for (const auto& entry : catalogue())
    {
        auto signal = render (entry);
        finish (signal, entry.sampleRate);
        const auto bytes = encodeWav (signal, entry.sampleRate);

        const std::string path = folder + "/" + entry.fileName;
        // The folder must already exist, as fopen does not create it. An existing file of the same
        // name is replaced, and binary mode prevents newline translation.
        std::FILE* f = std::fopen (path.c_str(), "wb");
        bool ok = f != nullptr;
        if (ok)
        {
            ok = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
            // fclose stands first so that the file is closed even after a short write. Its result
            // counts too, because buffered bytes may fail only at this point.
            ok = (std::fclose (f) == 0) && ok;
        }
        if (! ok)
        {
            std::fprintf (stderr, "could not write %s\n", path.c_str());
            // Stops at the first failure; files already written remain.
            return 1;
        }
        total += bytes.size();
    }
    std::printf ("wrote %zu samples, %zu bytes\n", catalogue().size(), total);
    return 0;
}
