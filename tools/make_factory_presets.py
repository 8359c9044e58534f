#!/usr/bin/env python3
"""Writes the factory preset list (resources/presets/vesko.json).

The output is a pure function of this file and of the audition tool (tools/PresetAudition.cpp, built by
CMake as PlinqPresetAudition), which renders the drafted presets through the processor and sets each one's
"output" so that its level meets the target of its kind of sound: no clock, no random module, no
dictionary-order accidents. Every value is computed on its parameter's grid, so the text reads back exactly as
the engine snaps it. Each preset is drafted from its name and taken to where the list has it (PLACED); presets
that the audition finds leaning to one side are narrowed, and presets that sound like another one are moved a
step or two away from it, until the list keeps those rules.

    python3 tools/make_factory_presets.py            # rewrite resources/presets/vesko.json
    python3 tools/make_factory_presets.py --stdout   # print the text
    python3 tools/make_factory_presets.py --check    # exit 1 when the committed file differs
    python3 tools/make_factory_presets.py --report   # also print the figures per category and the steps taken
                                                     # (stderr)

    --audition PATH   the audition tool (default: build/test/tools/PlinqPresetAudition)
"""

import collections
import json
import os
import statistics
import subprocess
import sys
import tempfile

# ------------------------------------------------------------------------------------------------
# Parameters a preset may set: id -> (start, end, interval). Switches are (0, 1, 1), choices
# (0, count - 1, 1). The order is the order values are written in.

PARAMS = [
    ("tone", 0, 100, 0.1),
    ("decay", 15, 800, 0.1),
    ("toneFilter", 3000, 12000, 1),
    ("metallicSpread", 0, 100, 0.1),
    ("noiseColor", 0, 100, 0.1),
    ("tune", -12, 12, 0.01),
    ("drive", 0, 100, 0.1),
    ("synAttack", 0, 100, 0.01),
    ("holdLevel", 0, 100, 0.1),
    ("holdTime", 300, 6000, 1),
    ("lowBand", 0, 100, 0.1),
    ("lowBandHz", 300, 3000, 1),
    ("metalBank", 0, 1, 1),
    ("stereoWidth", 0, 100, 0.1),
    ("xmod", 0, 100, 0.1),
    ("toneReso", 0, 100, 0.1),
    ("noiseRing", -100, 100, 0.1),
    ("noiseRingHz", 2000, 10000, 1),
    ("filterTrack", 0, 100, 0.1),
    ("velocitySens", 0, 100, 0.1),
    ("varyTone", 0, 100, 0.1),
    ("output", -24, 12, 0.01),
    ("smpLevel", -48, 12, 0.01),
    ("smpHighPass", 20, 2000, 1),
    ("smpDecay", 5, 2000, 0.1),
    ("smpSustain", 0, 100, 0.1),
    ("smpRelease", 1, 1000, 0.1),
    ("smpLowPass", 1000, 20000, 1),
    ("smpTune", -24, 24, 0.01),
    ("layerMix", 0, 100, 0.1),
    ("fxHeatOn", 0, 1, 1),
    ("fxHeatMode", 0, 8, 1),
    ("fxHeatDrive", 0, 100, 0.1),
    ("fxHeatMix", 0, 100, 0.1),
    ("fxSculptOn", 0, 1, 1),
    ("fxSculptHp", 20, 2000, 1),
    ("fxSculptLow", -18, 18, 0.1),
    ("fxSculptMid", -18, 18, 0.1),
    ("fxSculptMidHz", 100, 8000, 1),
    ("fxSculptMidQ", 0.1, 18, 0.01),
    ("fxSculptHigh", -18, 18, 0.1),
    ("fxSculptLp", 1000, 20000, 1),
    ("fxSweepOn", 0, 1, 1),
    ("fxSweepMode", 0, 6, 1),
    ("fxSweepKnob", -100, 100, 0.1),
    ("fxSweepReso", 0, 100, 0.1),
    ("fxPressOn", 0, 1, 1),
    ("fxPressMode", 0, 3, 1),
    ("fxPressAmount", 0, 100, 0.1),
    ("fxPressMix", 0, 100, 0.1),
    ("fxRelayOn", 0, 1, 1),
    ("fxRelayTime", 1, 2000, 0.1),
    ("fxRelaySync", 0, 1, 1),
    ("fxRelayDivision", 0, 17, 1),
    ("fxRelayFeedback", 0, 95, 0.1),
    ("fxRelayMix", 0, 100, 0.1),
    ("fxRelayPingPong", 0, 1, 1),
    ("fxSpaceOn", 0, 1, 1),
    ("fxSpaceType", 0, 2, 1),
    ("fxSpaceSize", 0, 100, 0.1),
    ("fxSpaceDecay", 0, 100, 0.1),
    ("fxSpaceMix", 0, 100, 0.1),
    ("fxSpaceLowCut", 0, 500, 1),
    ("fxGritOn", 0, 1, 1),
    ("fxGritBits", 2, 16, 0.01),
    ("fxGritRate", 2000, 48000, 1),
    ("fxGritMix", 0, 100, 0.1),
    ("fxMotionOn", 0, 1, 1),
    ("fxMotionMode", 0, 2, 1),
    ("fxMotionRate", 0.05, 20, 0.01),
    ("fxMotionDepth", 0, 100, 0.1),
    ("fxMotionFeedback", -95, 95, 0.1),
    ("fxMotionMix", 0, 100, 0.1),
]
RANGE = {p[0]: p[1:] for p in PARAMS}
ORDER = {p[0]: i for i, p in enumerate(PARAMS)}

# Choice indexes used below.
HEAT_TAPE, HEAT_TUBE, HEAT_DRIVE, HEAT_FUZZ, HEAT_AIR, HEAT_CONSOLE, HEAT_XFMR, HEAT_SOFT, HEAT_HARD = range(9)
SWEEP_CLEAN, SWEEP_DJ, SWEEP_LADDER, SWEEP_SVF, SWEEP_MS20, SWEEP_SEM, SWEEP_COMB = range(7)
PRESS_DRUM, PRESS_GLUE, PRESS_VOCAL, PRESS_MULTI = range(4)
DIV_1_32, DIV_1_16T, DIV_1_16, DIV_1_8T, DIV_1_16D, DIV_1_8, DIV_1_8D, DIV_1_4 = 4, 5, 7, 8, 9, 10, 12, 13
SPACE_PLATE, SPACE_ROOM, SPACE_HALL = range(3)
MOTION_JET, MOTION_PHASE, MOTION_ENSEMBLE = range(3)


def hundredths(x):
    return int(round(x * 100))


def on_grid(pid, value):
    """The value clamped into its range and snapped to its step, in hundredths (an exact integer)."""
    start, end, step = RANGE[pid]
    s, e, d = hundredths(start), hundredths(end), hundredths(step)
    v = min(max(value, start), end)
    k = int(round((v - start) / step))
    h = s + k * d
    return min(max(h, s), e - ((e - s) % d))


def number_text(pid, h):
    if hundredths(RANGE[pid][2]) % 100 == 0:
        return str(h // 100)
    sign = "-" if h < 0 else ""
    h = abs(h)
    whole, frac = divmod(h, 100)
    frac_text = ("%02d" % frac).rstrip("0") or "0"
    return "%s%d.%s" % (sign, whole, frac_text)


# ------------------------------------------------------------------------------------------------
# Deterministic variation: a stable hash of a text mapped to [-1, 1].

def fnv(text):
    h = 0x811C9DC5
    for byte in text.encode("utf-8"):
        h ^= byte
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def jitter(key, what):
    return (fnv(key + "|" + what) % 2001) / 1000.0 - 1.0


class Values:
    """Collects a preset's values; every later set of an id replaces the earlier one."""

    def __init__(self, key):
        self.key = key
        self.items = {}

    def set(self, pid, value):
        assert pid in RANGE, pid
        self.items[pid] = on_grid(pid, value)

    def vary(self, pid, centre, spread):
        self.set(pid, centre + spread * jitter(self.key, pid))

    def scale(self, pid, factor):
        self.set(pid, (self.items[pid] / 100.0) * factor)

    def scale_if_set(self, pid, factor):
        if pid in self.items:
            self.scale(pid, factor)

    def ordered(self):
        return sorted(self.items.items(), key=lambda kv: ORDER[kv[0]])


# ------------------------------------------------------------------------------------------------
# The embedded factory samples: "Plinq" + kind + tone + two-digit number + ".wav".

TONES = ["Dark", "Warm", "Round", "Punchy", "Crisp", "Bright", "Sharp"]
SAMPLE_TONE_COUNTS = {
    "Closed Hat": [4, 4, 3, 4, 3, 4, 3],
    "Open Hat": [3, 3, 3, 3, 3, 3, 2],
    "Crash": [3, 2, 2, 2, 2, 2, 2],
    "Ride": [5, 4, 4, 5, 4, 4, 4],
    "Shaker": [2, 1, 2, 1, 2, 1, 1],
    "Tick": [4, 4, 3, 4, 3, 4, 3],
}
# Step through each kind's files with a stride coprime to its count, so the first uses of a kind touch
# every file once and neighbouring presets get different tones.
SAMPLE_STRIDE = {"Closed Hat": 7, "Open Hat": 7, "Crash": 4, "Ride": 7, "Shaker": 3, "Tick": 7}


def sample_files(kind):
    files, number = [], 1
    for tone, count in zip(TONES, SAMPLE_TONE_COUNTS[kind]):
        for _ in range(count):
            files.append((TONES.index(tone), "Plinq %s %s %02d.wav" % (kind, tone, number)))
            number += 1
    return files


# ------------------------------------------------------------------------------------------------
# Words. A name is an adjective that says the tone (or the character) and a noun that says the sound.

ADJECTIVES = [
    ["Dark", "Dusty", "Smoky", "Velvet", "Muted", "Shadow", "Deep"],
    ["Warm", "Mellow", "Soft", "Amber", "Cosy", "Gentle", "Honey"],
    ["Round", "Smooth", "Plush", "Rounded", "Full", "Satin", "Creamy"],
    ["Punchy", "Snappy", "Tight", "Thick", "Firm", "Bold", "Heavy"],
    ["Crisp", "Clean", "Fresh", "Dry", "Neat", "Tidy", "Clear"],
    ["Bright", "Shiny", "Airy", "Silver", "Glossy", "Sparkle", "Light"],
    ["Sharp", "Glassy", "Cutting", "Brittle", "Icy", "Thin", "Steely"],
]

# The words that promise a brighter or a darker sound (the others promise none).
BRIGHT_WORDS = set(ADJECTIVES[5] + ADJECTIVES[6])
DARK_WORDS = set(ADJECTIVES[0] + ADJECTIVES[1] + ADJECTIVES[2] + ["Thick", "Heavy"])

NOUNS = {
    ("Closed", "closed"): ["Closed", "Hat", "Chick", "Pedal Hat", "Tip Hat", "Stick Hat"],
    ("Trap Hats", "closed"): ["Trap Hat", "Roll Hat", "Drill Hat", "Flutter Hat", "Triplet Hat"],
    ("Trap Hats", "open"): ["Trap Open", "Drill Open", "Trap Sizzle"],
    ("Open", "open"): ["Open", "Open Hat", "Sizzle", "Half Open", "Loose Hat", "Foot Splash"],
    ("Rides", "ride"): ["Ride", "Bell Ride", "Ping Ride", "Wash Ride", "Jazz Ride", "Flat Ride"],
    ("Crashes & Washes", "crash"): ["Crash", "Splash", "China", "Swell", "Thin Crash"],
    ("Crashes & Washes", "wash"): ["Wash", "Ride Wash", "Sea Wash"],
    ("Shakers & Ticks", "shaker"): ["Shaker", "Egg", "Cabasa", "Maraca", "Seed Shaker"],
    ("Shakers & Ticks", "tick"): ["Tick", "Click", "Rim Tick", "Clave Tick", "Wood Tick"],
    ("Lo-fi", "closed"): ["Tape Hat", "Crushed Hat", "Vinyl Hat", "Bit Hat", "Cassette Hat"],
    ("Lo-fi", "ride"): ["Tape Ride", "Crushed Ride", "Vinyl Ride"],
    ("Lo-fi", "tick"): ["Bit Tick", "Tape Tick", "Vinyl Tick"],
}

# FX & Metals: each recipe names its effect; the noun comes with it.
FX_RECIPES = {
    "ride": ["Bell Echo", "Space Bell", "Chime", "Phased Ride", "Ring Bell", "Sweep Ride"],
    "tick": ["Echo Tick", "Ping-Pong Tick", "Glitch", "Zap", "Slap Tick", "Comb Tick", "Laser Tick",
             "Dotted Tick", "Crushed Zap", "Sweep Tick", "Room Tick"],
    "crash": ["Jet Crash", "Space Crash", "Swirl Crash", "Reverse Swell"],
    "open": ["Phaser Hat", "Jet Hat", "Sweep Hat", "Chorus Hat"],
    "metal": ["Clang", "Anvil", "Gong", "Ring Metal", "X-Mod Clang", "Pair Bell", "Bell Tree", "Pipe",
              "Rail", "Tin Can", "Hammer", "Sheet Metal", "Spring", "Cowbell"],
}


# ------------------------------------------------------------------------------------------------
# Voice recipes: the synthesised layer A by sound, then the sample layer by kind, then the effects.

def brightness(tone):
    return tone / 6.0


def voice(v, sound, tone):
    b = brightness(tone)
    if sound == "closed":
        v.vary("tone", 64 - 22 * b, 4)
        v.vary("decay", 140 - 95 * b, 12)
        v.vary("toneFilter", 3100 + 7600 * b, 250)
        v.vary("metallicSpread", 47 + 18 * b, 5)
        v.vary("noiseColor", 44 + 44 * b, 4)
    elif sound == "open":
        v.vary("tone", 62 - 14 * b, 5)
        v.vary("decay", 560 - 240 * b, 60)
        v.vary("toneFilter", 3400 + 6600 * b, 300)
        v.vary("metallicSpread", 52 + 16 * b, 6)
        v.vary("noiseColor", 40 + 45 * b, 5)
        v.vary("holdLevel", 28 - 12 * b, 6)
        v.vary("holdTime", 2200 - 900 * b, 300)
    elif sound == "ride":
        v.vary("tone", 30 - 12 * b, 5)
        v.vary("decay", 760 - 120 * b, 35)
        v.vary("toneFilter", 3000 + 5200 * b, 300)
        v.vary("metallicSpread", 64 + 14 * b, 6)
        v.vary("noiseColor", 36 + 40 * b, 5)
        v.vary("holdLevel", 44 - 10 * b, 6)
        v.vary("holdTime", 4600 - 1400 * b, 400)
        v.vary("xmod", 18 + 16 * b, 6)
    elif sound in ("crash", "wash"):
        v.vary("tone", 70 - 12 * b, 5)
        v.vary("decay", 790 - 90 * b, 10)
        v.vary("toneFilter", 3000 + 6000 * b, 300)
        v.vary("metallicSpread", 66 + 16 * b, 5)
        v.vary("noiseColor", 48 + 40 * b, 5)
        v.vary("holdLevel", 52 - 12 * b, 6)
        v.vary("holdTime", 5200 - 1600 * b, 400)
        v.vary("stereoWidth", 32 + 20 * b, 6)  # wider, the spread partials tip the balance to one side
    elif sound == "shaker":
        v.vary("tone", 94, 5)
        v.vary("decay", 120 - 70 * b, 10)
        v.vary("toneFilter", 3800 + 7000 * b, 300)
        v.vary("metallicSpread", 40, 8)
        v.vary("noiseColor", 54 + 38 * b, 4)
        v.vary("synAttack", 12 - 8 * b, 2)
        v.vary("stereoWidth", 22, 10)
    elif sound == "tick":
        v.vary("tone", 18 - 10 * b, 5)
        v.vary("decay", 32 - 14 * b, 3)
        v.vary("toneFilter", 6000 + 5600 * b, 300)
        v.vary("metallicSpread", 70, 12)
        v.vary("noiseColor", 50 + 36 * b, 6)
        v.vary("toneReso", 30 + 20 * b, 10)
    elif sound == "metal":
        v.vary("tone", 14 - 8 * b, 5)
        v.vary("decay", 520 - 180 * b, 80)
        v.vary("toneFilter", 3000 + 4800 * b, 300)
        v.vary("metallicSpread", 70 + 20 * b, 8)
        v.vary("noiseColor", 40 + 30 * b, 6)
        v.vary("toneReso", 40 + 20 * b, 12)
    else:
        raise ValueError(sound)


QUICK_ADJECTIVES = {"Punchy", "Snappy", "Tight", "Firm", "Dry", "Neat", "Tidy"}


def is_slow(noun):
    """Washes, swells, gongs and sounds in a big space bloom rather than strike: no quick word names them."""
    return any(word in noun for word in ("Swell", "Wash", "Gong", "Space"))


def is_cymbal(noun):
    """Rides and crashes sing on right after the stick: their attack never stands clear enough to be called
    punchy."""
    return any(word in noun for word in ("Ride", "Crash", "China")) or noun in ("Splash", "Swell")


def adjective_character(v, adjective):
    """What the adjective promises, beyond the tone word's colour."""
    if adjective in ("Tight", "Snappy", "Dry", "Neat", "Tidy", "Firm"):
        v.scale("decay", 0.65)
        if v.items["decay"] < 2400:  # shorter, a tick falls faster than 12 dB in 2 ms: a click, not a hit
            v.set("decay", 24)
    if adjective in ("Dusty", "Smoky", "Heavy", "Bold"):
        v.vary("drive", 38, 8)
        if adjective != "Bold":  # drive adds upper harmonics: the dark words take them off again
            v.scale("toneFilter", 0.85)
    if adjective in ("Soft", "Gentle", "Mellow", "Velvet"):
        v.vary("velocitySens", 82, 6)
        v.vary("synAttack", 1.5, 0.6)
    if adjective in ("Glassy", "Icy", "Steely", "Brittle"):
        v.vary("toneReso", 42, 8)
    if adjective in ("Thick", "Full", "Deep", "Creamy"):
        v.vary("lowBand", 24, 6)
        v.vary("lowBandHz", 800, 120)
        v.scale("toneFilter", 0.88)
    if adjective in ("Airy", "Sparkle", "Shiny"):
        v.vary("stereoWidth", 32, 8)
    if adjective in ("Muted", "Shadow"):
        v.scale("toneFilter", 0.9)


SAMPLE_DECAY = {"closed": 120, "open": 520, "ride": 1400, "crash": 1700, "wash": 1800, "shaker": 170,
                "tick": 45, "metal": 900}


def sample_layer(v, sound, tone):
    b = brightness(tone)
    v.vary("output", -5, 1.5)
    v.vary("smpLevel", -3, 2.5)
    v.vary("smpHighPass", 40 + 420 * b, 40)
    v.vary("smpDecay", SAMPLE_DECAY[sound] * (1.15 - 0.3 * b), SAMPLE_DECAY[sound] * 0.12)
    if b < 0.3:
        v.vary("smpLowPass", 9000 + 6000 * b, 800)
    if sound in ("open", "ride", "crash", "wash"):
        v.vary("smpRelease", 140, 40)
    if tone in (0, 6):  # the darkest and sharpest samples are pitched further that way
        v.vary("smpTune", -1.5 if tone == 0 else 1.5, 0.5)
    v.vary("layerMix", 52, 12)


def half_open(v):
    """A half-open hat: the same metal, choked sooner than the open hats beside it."""
    v.scale("decay", 0.45)
    v.scale_if_set("holdLevel", 0.5)
    v.scale_if_set("holdTime", 0.5)
    v.scale_if_set("smpDecay", 0.45)
    v.scale_if_set("smpRelease", 0.4)


def rescale_time(v, factor):
    """Every length of the hit scaled by the factor, none made shorter than 30 ms: a hat that fell faster would
    click rather than ring (one already shorter keeps its length)."""
    for pid in ("decay", "smpDecay", "holdTime", "smpRelease"):
        if pid in v.items:
            before = v.items[pid] / 100.0
            v.set(pid, max(before * factor, min(before, 30)))


# Hats whose noun promises a short or a long sound.
SHORT_HATS = {"Chick", "Tip Hat", "Roll Hat", "Foot Splash"}
LONG_HATS = {"Sizzle", "Trap Sizzle", "Loose Hat"}


def is_open_hat(noun):
    """An open hat, which the list holds to ring longer than the half-open hats of its category."""
    return "Half Open" not in noun and (noun.endswith("Open") or noun.endswith("Open Hat"))


def hat_character(v, noun):
    """What a hat's noun promises: how it is played, which shows in its length and weight."""
    if noun in ("Chick", "Tip Hat", "Roll Hat"):  # the foot's chick, the stick's tip, a fast roll: short and thin
        rescale_time(v, 0.75)
    if noun in ("Stick Hat", "Drill Hat"):  # the stick's shoulder: more body
        v.vary("lowBand", 20, 4)
        v.vary("lowBandHz", 1100, 150)
    if noun in ("Pedal Hat", "Flutter Hat"):  # a softer foot, a fluttering hand: a slower onset
        v.vary("synAttack", 4, 1)
    if noun in ("Sizzle", "Trap Sizzle"):  # the rivets ring on
        v.scale("decay", 1.25)
        v.scale("holdLevel", 1.35)
    if noun == "Loose Hat":  # loose plates wash longer
        v.scale("holdTime", 1.3)
        v.scale_if_set("smpRelease", 1.5)
    if noun == "Foot Splash":  # opened and shut by the foot: a short splash
        v.scale("decay", 0.75)
        v.scale("holdLevel", 0.6)


def synth_only_output(v):
    v.vary("output", 0.5, 1.5)


# Category colour: what every preset of a category shares.

def trap_flavour(v, key):
    v.vary("velocitySens", 34, 8)
    v.vary("drive", 30, 8)
    v.scale("decay", 0.55)
    v.set("fxPressOn", 1)
    v.set("fxPressMode", PRESS_DRUM)
    v.vary("fxPressAmount", 45, 12)
    if fnv(key) % 3 == 0:
        v.vary("fxPressMix", 75, 10)


def open_flavour(v, key):
    if fnv(key) % 4 == 0:
        v.set("fxSpaceOn", 1)
        v.set("fxSpaceType", SPACE_ROOM)
        v.vary("fxSpaceSize", 30, 8)
        v.vary("fxSpaceMix", 14, 4)


def ride_flavour(v, key, noun):
    if "Bell" in noun or "Ping" in noun:
        v.vary("lowBand", 34, 8)
        v.vary("lowBandHz", 1400, 300)
    if "Jazz" in noun or "Wash" in noun:
        v.set("fxSpaceOn", 1)
        v.set("fxSpaceType", SPACE_PLATE)
        v.vary("fxSpaceDecay", 58, 8)
        v.vary("fxSpaceMix", 14, 4)
    if "Flat" in noun:
        v.set("holdLevel", 12)
        v.scale("decay", 0.7)


def crash_flavour(v, key, noun):
    if "Wash" in noun:
        v.set("fxSpaceOn", 1)
        v.set("fxSpaceType", SPACE_HALL)
        v.vary("fxSpaceSize", 82, 8)
        v.vary("fxSpaceDecay", 74, 8)
        v.vary("fxSpaceMix", 32, 6)
        v.vary("fxSpaceLowCut", 220, 60)
    if noun == "Splash":
        v.vary("decay", 380, 50)
        v.vary("holdTime", 1800, 300)
    if noun == "China":
        v.vary("drive", 52, 8)
        v.vary("noiseRing", 45, 10)
        v.vary("noiseRingHz", 4200, 600)
    if noun == "Swell":
        v.vary("synAttack", 80, 15)
        v.set("fxMotionOn", 1)
        v.set("fxMotionMode", MOTION_ENSEMBLE)
        v.vary("fxMotionMix", 35, 8)
    if noun == "Thin Crash":
        v.scale("toneFilter", 1.2)


def shaker_flavour(v, key, noun, tone):
    v.vary("varyTone", 30, 10)
    if noun in ("Cabasa", "Seed Shaker"):  # beads and seeds: brighter than the rest, still by tone
        v.vary("noiseColor", 62 + 30 * brightness(tone), 3)


def tick_flavour(v, key, noun):
    if noun in ("Rim Tick", "Clave Tick"):
        v.set("metalBank", 1)
        v.vary("toneReso", 62, 8)
    if noun == "Wood Tick":
        v.vary("lowBand", 40, 8)
        v.vary("lowBandHz", 1600, 200)
    if fnv(key) % 3 == 1:
        v.vary("filterTrack", 50, 20)


def lofi_flavour(v, key, noun, tone):
    b = brightness(tone)
    v.set("fxGritOn", 1)
    # A fine grain: from eleven bits on the crusher's last step lies below -60 dBFS, so a decaying tail
    # fades out instead of stopping at the step.
    v.vary("fxGritBits", 11.5, 0.5)
    v.vary("fxGritRate", 9000 + 12000 * b, 1500)
    v.vary("fxGritMix", 80, 10)
    v.vary("varyTone", 22, 8)
    v.set("fxSculptOn", 1)
    v.vary("fxSculptHp", 160, 60)
    # The tape or vinyl's top end follows the tone word, and stays above the bright voices' own high-pass.
    v.vary("fxSculptLp", 5000 + 9000 * b, 400)
    if noun.startswith("Tape") or noun.startswith("Cassette"):
        v.set("fxHeatOn", 1)
        v.set("fxHeatMode", HEAT_TAPE)
        v.vary("fxHeatDrive", 38, 10)
        v.vary("fxHeatMix", 80, 10)
    if noun.startswith("Crushed") or noun.startswith("Bit"):
        v.vary("fxGritBits", 5.5, 1)
        v.vary("fxGritRate", 7000 + 12000 * b, 1000)
        # Coarse steps gate a tail at about -33 dBFS: most of the signal stays dry and fades on past them.
        v.vary("fxGritMix", 38, 4)
        v.set("drive", 0)  # the steps are the dirt here, and the voice keeps its level for them
        v.scale("decay", 1.25)
    if noun.startswith("Vinyl"):
        v.vary("fxSculptMid", 4, 1.5)
        v.vary("fxSculptMidHz", 1800, 300)
        v.vary("fxSculptMidQ", 0.8, 0.2)
        v.vary("fxSculptLow", -3, 1)
        v.vary("fxSculptHigh", -4, 1.5)


def fx_recipe(v, recipe):
    """The effect that the recipe's name promises."""
    def relay(sync_division=None, time_ms=None, feedback=40, mix=30, ping_pong=False):
        v.set("fxRelayOn", 1)
        if sync_division is not None:
            v.set("fxRelaySync", 1)
            v.set("fxRelayDivision", sync_division)
        if time_ms is not None:
            v.vary("fxRelayTime", time_ms, time_ms * 0.1)
        v.vary("fxRelayFeedback", feedback, 6)
        v.vary("fxRelayMix", mix, 5)
        if ping_pong:
            v.set("fxRelayPingPong", 1)

    def space(kind, size, decay, mix, low_cut=None):
        v.set("fxSpaceOn", 1)
        v.set("fxSpaceType", kind)
        v.vary("fxSpaceSize", size, 6)
        v.vary("fxSpaceDecay", decay, 6)
        v.vary("fxSpaceMix", mix, 5)
        if low_cut is not None:
            v.vary("fxSpaceLowCut", low_cut, 40)

    def motion(mode, rate, depth, feedback, mix):
        v.set("fxMotionOn", 1)
        v.set("fxMotionMode", mode)
        v.vary("fxMotionRate", rate, rate * 0.2)
        v.vary("fxMotionDepth", depth, 6)
        v.vary("fxMotionFeedback", feedback, 6)
        v.vary("fxMotionMix", mix, 5)

    def sweep(mode, knob, reso):
        v.set("fxSweepOn", 1)
        v.set("fxSweepMode", mode)
        v.vary("fxSweepKnob", knob, 10)
        v.vary("fxSweepReso", reso, 8)

    if recipe == "Bell Echo":
        relay(sync_division=DIV_1_8, feedback=45, mix=30)
    elif recipe == "Space Bell":
        space(SPACE_HALL, 85, 80, 32, low_cut=180)
    elif recipe == "Chime":
        v.set("metalBank", 1)
        v.vary("toneReso", 70, 8)
        space(SPACE_PLATE, 60, 65, 25)
    elif recipe in ("Phased Ride", "Phaser Hat"):
        motion(MOTION_PHASE, 0.6, 75, 60, 50)
        # The right sweep runs a quarter cycle ahead of the left. At these mixes the two sides' notches take
        # as much from each side, and the hit stays centred.
        v.vary("fxMotionMix", 84 if recipe == "Phaser Hat" else 38, 2)
    elif recipe == "Ring Bell":
        v.vary("noiseRing", 70, 10)
        v.vary("noiseRingHz", 6500, 800)
    elif recipe in ("Sweep Ride", "Sweep Hat", "Sweep Tick"):
        sweep({"Sweep Ride": SWEEP_SVF, "Sweep Hat": SWEEP_LADDER, "Sweep Tick": SWEEP_MS20}[recipe], 35, 65)
    elif recipe == "Echo Tick":
        relay(sync_division=DIV_1_16, feedback=50, mix=35)
    elif recipe == "Ping-Pong Tick":
        relay(sync_division=DIV_1_8T, feedback=55, mix=35, ping_pong=True)
    elif recipe == "Dotted Tick":
        relay(sync_division=DIV_1_8D, feedback=48, mix=30, ping_pong=True)
    elif recipe == "Slap Tick":
        relay(time_ms=90, feedback=12, mix=30)
    elif recipe == "Glitch":
        relay(time_ms=28, feedback=82, mix=40)
        v.set("fxGritOn", 1)
        v.vary("fxGritRate", 9000, 2000)
    elif recipe == "Zap":
        v.vary("tune", 10, 1.5)
        v.vary("filterTrack", 90, 8)
        v.set("decay", 22)
    elif recipe == "Crushed Zap":
        v.vary("tune", 7, 1.5)
        v.set("fxGritOn", 1)
        v.vary("fxGritBits", 5, 0.5)
        v.vary("fxGritMix", 32, 4)  # the dry part carries the tail past the coarse steps
    elif recipe == "Comb Tick":
        sweep(SWEEP_COMB, -20, 80)
    elif recipe == "Laser Tick":
        v.vary("noiseRing", -70, 10)
        v.vary("noiseRingHz", 3200, 500)
        v.vary("tune", 8, 2)
    elif recipe == "Room Tick":
        space(SPACE_ROOM, 35, 40, 30)
    elif recipe == "Jet Crash":
        motion(MOTION_JET, 0.25, 85, 82, 55)
    elif recipe == "Space Crash":
        space(SPACE_HALL, 92, 88, 45, low_cut=250)
    elif recipe == "Swirl Crash":
        motion(MOTION_ENSEMBLE, 1.2, 70, 20, 50)
        space(SPACE_PLATE, 60, 60, 20)
    elif recipe == "Reverse Swell":
        v.vary("synAttack", 95, 4)
        motion(MOTION_PHASE, 0.15, 80, -60, 80)
    elif recipe == "Jet Hat":
        motion(MOTION_JET, 1.2, 80, 85, 55)
    elif recipe == "Chorus Hat":
        motion(MOTION_ENSEMBLE, 0.9, 60, 10, 45)
    elif recipe == "Clang":
        v.vary("xmod", 55, 10)
        v.vary("drive", 40, 8)
    elif recipe == "Anvil":
        v.vary("drive", 62, 8)
        v.vary("toneReso", 70, 6)
        v.vary("decay", 260, 40)
        v.set("fxHeatOn", 1)
        v.set("fxHeatMode", HEAT_HARD)
        v.vary("fxHeatDrive", 45, 10)
    elif recipe == "Gong":
        v.vary("lowBand", 60, 8)
        v.vary("lowBandHz", 420, 80)
        v.set("decay", 800)
        v.vary("holdLevel", 55, 6)
        v.vary("holdTime", 5400, 400)
        v.vary("tune", -7, 2)
    elif recipe == "Ring Metal":
        v.vary("noiseRing", 82, 8)
        v.vary("noiseRingHz", 5200, 1200)
    elif recipe == "X-Mod Clang":
        v.vary("xmod", 85, 8)
        v.set("metalBank", 1)
    elif recipe == "Pair Bell":
        v.set("metalBank", 1)
        v.vary("toneReso", 66, 8)
        v.vary("decay", 700, 60)
        v.vary("tune", 5, 2)
    elif recipe == "Bell Tree":
        v.vary("xmod", 30, 8)
        relay(time_ms=45, feedback=70, mix=35)
    elif recipe == "Pipe":
        v.vary("toneReso", 85, 6)
        v.vary("tune", -4, 2)
        v.set("fxSculptOn", 1)
        v.vary("fxSculptMid", 8, 2)
        v.vary("fxSculptMidHz", 900, 150)
        v.vary("fxSculptMidQ", 4, 1)
    elif recipe == "Rail":
        v.vary("noiseRing", -55, 10)
        v.vary("noiseRingHz", 7800, 900)
        v.vary("drive", 30, 8)
    elif recipe == "Tin Can":
        v.set("metalBank", 1)
        v.vary("decay", 120, 20)
        v.set("fxSculptOn", 1)
        v.vary("fxSculptLow", -9, 2)
        v.vary("fxSculptHigh", 5, 2)
    elif recipe == "Hammer":
        v.vary("drive", 70, 8)
        v.vary("decay", 180, 30)
        v.set("fxPressOn", 1)
        v.set("fxPressMode", PRESS_GLUE)
        v.vary("fxPressAmount", 60, 10)
    elif recipe == "Sheet Metal":
        v.vary("xmod", 70, 10)
        v.vary("noiseRing", 40, 10)
        v.vary("noiseRingHz", 3600, 500)
        v.set("fxHeatOn", 1)
        v.set("fxHeatMode", HEAT_FUZZ)
        v.vary("fxHeatDrive", 35, 8)
        v.vary("fxHeatMix", 70, 10)
    elif recipe == "Spring":
        relay(time_ms=18, feedback=88, mix=30)
        v.vary("noiseRing", 60, 10)
        v.vary("noiseRingHz", 2600, 400)
    elif recipe == "Cowbell":
        v.set("metalBank", 1)
        v.vary("tune", 2, 1)
        v.vary("decay", 160, 20)
        v.vary("toneReso", 50, 8)
        v.vary("lowBand", 30, 6)
        v.vary("lowBandHz", 900, 100)
    else:
        raise ValueError(recipe)


# ------------------------------------------------------------------------------------------------
# The layout: categories, how many presets of each sound they hold, and where they appear.

SYNTH_CATEGORIES = [
    # category, [(sound, sample kind or None, count)]
    ("Closed", [("closed", "Closed Hat", 23), ("closed", None, 8)]),
    ("Trap Hats", [("closed", "Closed Hat", 9), ("open", "Open Hat", 6), ("closed", None, 4)]),
    ("Open", [("open", "Open Hat", 20), ("open", None, 6)]),
    ("Rides", [("ride", "Ride", 21), ("ride", None, 5)]),
    ("Crashes & Washes", [("crash", "Crash", 15), ("wash", "Ride", 2), ("crash", None, 3), ("wash", None, 1)]),
    ("Shakers & Ticks", [("shaker", "Shaker", 10), ("tick", "Tick", 14), ("shaker", None, 2), ("tick", None, 2)]),
    ("Lo-fi", [("closed", "Closed Hat", 8), ("ride", "Ride", 3), ("tick", "Tick", 4), ("closed", None, 4)]),
    ("FX & Metals", [("ride", "Ride", 6), ("tick", "Tick", 11), ("crash", "Crash", 4), ("open", "Open Hat", 4),
                     ("metal", None, 14)]),
]

REAL_CATEGORIES = [
    # category, folder kind, count, base output, descriptors
    ("Real Closed Hats", "Closed Hat", 84, -9,
     ["Bright", "Dark", "Tight", "Loose", "Crisp", "Warm", "Dry", "Soft", "Hard", "Thin", "Fat", "Vintage"]),
    ("Real Open Hats", "Open Hat", 62, -10,
     ["Bright", "Dark", "Loose", "Short", "Washy", "Crisp", "Warm", "Trashy", "Soft", "Long"]),
    ("Real Rides", "Ride", 42, -10, ["Bright", "Dark", "Bell", "Dry", "Washy", "Jazz", "Warm"]),
    ("Real Crashes", "Crash", 104, -12,
     ["Bright", "Dark", "Thin", "Heavy", "Washy", "Short", "Long", "Trashy", "Warm", "Soft", "Hard", "Splashy",
      "Vintage"]),
    ("Real Shakers", "Shaker", 59, -8, ["Bright", "Soft", "Tight", "Loose", "Dry", "Warm", "Seed", "Long"]),
    ("Real Tambourines", "Tambourine", 17, -9, ["Bright", "Jingle", "Soft", "Slap", "Long"]),
    ("Real Metals", "Metal", 33, -11, ["Bright", "Dark", "Clank", "Ping", "Scrape", "Ring", "Hit"]),
]

# Level offset (dB) and release (ms, None: not set) of a content preset by its descriptor.
REAL_DESCRIPTOR = {
    "Bright": (0, None), "Dark": (1, None), "Tight": (0, 12), "Loose": (0, 160), "Crisp": (0, None),
    "Warm": (1, 60), "Dry": (0, 8), "Soft": (3, 90), "Hard": (-2, None), "Thin": (1, None), "Fat": (-1, 80),
    "Vintage": (0, 45), "Short": (0, 20), "Washy": (-1, 420), "Trashy": (-1, None), "Long": (0, 700),
    "Bell": (-1, 250), "Jazz": (0, 320), "Heavy": (-2, 500), "Splashy": (0, 220), "Seed": (2, 40),
    "Jingle": (0, 180), "Slap": (-1, 15), "Clank": (-1, None), "Ping": (0, 300), "Scrape": (0, 140),
    "Ring": (-1, 600), "Hit": (0, 30),
}

# Runs after the Real block: the second batch of synthesised presets, (category, count).
TAIL_RUNS = [("Closed", 6), ("Open", 5), ("Rides", 4), ("Crashes & Washes", 4), ("Shakers & Ticks", 5),
             ("Trap Hats", 4), ("Lo-fi", 4), ("FX & Metals", 7), ("Closed", 4), ("Open", 4)]

# The layerMix of these content presets is 80: the synthesised layer joins in.
HYBRIDS = {"Real Closed Hats", "Real Open Hats", "Real Rides", "Real Crashes"}


def interleave(groups):
    """Spreads the slots of several groups evenly through one list (largest group leads)."""
    total = sum(n for _, n in groups)
    placed = [0] * len(groups)
    out = []
    for i in range(total):
        best, best_lag = None, None
        for g, (item, n) in enumerate(groups):
            if placed[g] >= n:
                continue
            lag = (i + 1) * n / total - placed[g]
            if best is None or lag > best_lag + 1e-12:
                best, best_lag = g, lag
        out.append(groups[best][0])
        placed[best] += 1
    return out


def synth_slots():
    """Every synthesised category's slots in order: (category, sound, sample kind or None)."""
    per_category = {}
    for category, groups in SYNTH_CATEGORIES:
        per_category[category] = [(category, sound, kind)
                                  for (sound, kind) in interleave([((s, k), n) for s, k, n in groups])]
    return per_category


def layout():
    """Slots in array order: ("fixed", name) | ("synth", category, sound, kind) | ("real", category, i)."""
    per_category = synth_slots()
    tail_total = {}
    for category, count in TAIL_RUNS:
        tail_total[category] = tail_total.get(category, 0) + count

    # "Dark Closed" opens the Closed run: it takes the place of that category's first synth-only slot.
    closed = per_category["Closed"]
    first_plain = next(i for i, s in enumerate(closed) if s[2] is None)
    per_category["Closed"] = [("fixed", "Dark Closed")] + closed[:first_plain] + closed[first_plain + 1:]

    def as_slot(s):
        return s if s[0] == "fixed" else ("synth",) + s

    slots = [("fixed", "Init"), ("fixed", "Core Hat")]
    cursor = {}
    for category, _ in SYNTH_CATEGORIES:
        main = len(per_category[category]) - tail_total.get(category, 0)
        slots += [as_slot(s) for s in per_category[category][:main]]
        cursor[category] = main
    for category, kind, count, _, _ in REAL_CATEGORIES:
        slots += [("real", category, i) for i in range(count)]
    for category, count in TAIL_RUNS:
        start = cursor[category]
        slots += [as_slot(s) for s in per_category[category][start:start + count]]
        cursor[category] = start + count
    return slots


# ------------------------------------------------------------------------------------------------
# Building the presets.

def preset(name, category, values, sample=None, content=None):
    return {"name": name, "category": category, "sample": sample, "content": content, "values": values}


def fixed_preset(name):
    if name == "Init":
        return preset("Init", "Basics", [])
    if name == "Core Hat":
        v = Values(name)
        for pid, value in [("tone", 45), ("decay", 70), ("toneFilter", 7500), ("metallicSpread", 60),
                           ("noiseColor", 55), ("output", -6), ("smpLevel", -4), ("smpHighPass", 400),
                           ("smpDecay", 90)]:
            v.set(pid, value)
        return preset(name, "Basics", v.ordered(), sample="Plinq Closed Hat Warm 08.wav")
    if name == "Dark Closed":
        v = Values(name)
        for pid, value in [("tone", 65), ("decay", 144), ("toneFilter", 3080), ("metallicSpread", 46),
                           ("noiseColor", 44), ("output", 1.5)]:
            v.set(pid, value)
        return preset(name, "Closed", v.ordered())
    raise ValueError(name)


def build():
    slots = layout()
    # Fixed names are taken before any made-up name can collide with them.
    used_names = {s[1] for s in slots if s[0] == "fixed"}
    presets = []

    kind_uses = {}
    kind_files = {kind: sample_files(kind) for kind in SAMPLE_TONE_COUNTS}
    noun_turn = {}
    recipe_turn = {}
    neither_turn = {}

    def claim(name):
        assert name not in used_names, name
        used_names.add(name)
        return name

    def claim_fixed(name):
        assert name in used_names and all(p["name"] != name for p in presets), name
        return name

    def pick_name(tone, nouns, turn_key):
        adjectives = ADJECTIVES[tone]
        if any("Swell" in noun for noun in nouns):  # a slow swell is never called quick
            adjectives = [a for a in adjectives if a not in QUICK_ADJECTIVES]
        start = noun_turn.get(turn_key, 0)
        noun_turn[turn_key] = start + 1
        for a in range(len(adjectives)):
            for n in range(len(nouns)):
                adjective = adjectives[(start // len(nouns) + a) % len(adjectives)]
                noun = nouns[(start + n) % len(nouns)]
                name = adjective + " " + noun
                if adjective in QUICK_ADJECTIVES and is_slow(noun):
                    continue
                if adjective == "Punchy" and is_cymbal(noun):
                    continue
                if name not in used_names:
                    return claim(name), adjective, noun
        raise RuntimeError("out of names for %s" % (turn_key,))

    for slot in slots:
        if slot[0] == "fixed":
            presets.append(fixed_preset(claim_fixed(slot[1])))
            continue

        if slot[0] == "real":
            category, i = slot[1], slot[2]
            kind, count, base, descriptors = [r[1:] for r in REAL_CATEGORIES if r[0] == category][0]
            descriptor = descriptors[i % len(descriptors)]
            number = i // len(descriptors) + 1
            hybrid = category in HYBRIDS and i == count - 1
            if hybrid:
                descriptor, number = "Hybrid", 1
            noun = kind
            name = claim("%s %s %02d" % (descriptor, noun, number))
            content = "Samples/%s/Plinq %s %03d.wav" % (category, kind, i + 1)
            v = Values(name)
            offset, release = REAL_DESCRIPTOR.get(descriptor, (0, None))
            if hybrid or i % 9 != 4:  # most content presets trim their level
                v.set("output", base + offset)
            v.set("smpSustain", 100)
            if release is not None:
                v.set("smpRelease", release)
            v.set("layerMix", 80 if hybrid else 100)
            presets.append(preset(name, category, v.ordered(), content=content))
            continue

        _, category, sound, kind = slot
        sample = None
        if kind is not None:
            files = kind_files[kind]
            use = kind_uses.get(kind, 0)
            kind_uses[kind] = use + 1
            tone, sample = files[(use * SAMPLE_STRIDE[kind]) % len(files)]
        else:
            turn = neither_turn.get(category, 0)
            neither_turn[category] = turn + 1
            tone = (turn * 3 + len(category)) % 7

        if category == "FX & Metals":
            recipes = FX_RECIPES[sound]
            r = recipe_turn.get(sound, 0)
            recipe_turn[sound] = r + 1
            recipe = recipes[r % len(recipes)]
            name, adjective, noun = pick_name(tone, [recipe], ("fx", recipe))
        else:
            name, adjective, noun = pick_name(tone, NOUNS[(category, sound)], (category, sound))

        v = Values(name)
        voice(v, "tick" if sound == "tick" else sound, tone)
        adjective_character(v, adjective)
        if sample is not None:
            sample_layer(v, sound, tone)
        else:
            synth_only_output(v)

        if category == "Trap Hats":
            trap_flavour(v, name)
        elif category == "Open":
            open_flavour(v, name)
        elif category == "Rides":
            ride_flavour(v, name, noun)
        elif category == "Crashes & Washes":
            crash_flavour(v, name, noun)
        elif category == "Shakers & Ticks":
            if sound == "shaker":
                shaker_flavour(v, name, noun, tone)
            else:
                tick_flavour(v, name, noun)
        elif category == "Lo-fi":
            lofi_flavour(v, name, noun, tone)
        elif category == "FX & Metals":
            fx_recipe(v, recipe)

        if category in ("Closed", "Trap Hats", "Open"):
            hat_character(v, noun)
        if noun == "Half Open":
            half_open(v)
        if sample is None and sound in ("ride", "crash", "wash") and adjective in DARK_WORDS:
            # Without a sample's body, the cymbal voice alone sounds bright: a strong low band darkens it.
            v.set("lowBand", max(v.items.get("lowBand", 0) / 100.0, 58))

        presets.append(preset(name, category, v.ordered(), sample=sample))

    return presets


# ------------------------------------------------------------------------------------------------
# Checks of the result, then the text.

CATEGORY_COUNTS = [("Basics", 2), ("Closed", 31), ("Trap Hats", 19), ("Open", 26), ("Rides", 26),
                   ("Crashes & Washes", 21), ("Shakers & Ticks", 28), ("Lo-fi", 19), ("FX & Metals", 39),
                   ("Real Closed Hats", 84), ("Real Open Hats", 62), ("Real Rides", 42), ("Real Crashes", 104),
                   ("Real Shakers", 59), ("Real Tambourines", 17), ("Real Metals", 33)]


def check(presets):
    assert len(presets) == 612
    assert len({p["name"] for p in presets}) == 612
    order, counts = [], {}
    for p in presets:
        if p["category"] not in counts:
            order.append(p["category"])
        counts[p["category"]] = counts.get(p["category"], 0) + 1
    assert [(c, counts[c]) for c in order] == CATEGORY_COUNTS, [(c, counts[c]) for c in order]
    runs = 1 + sum(1 for a, b in zip(presets, presets[1:]) if a["category"] != b["category"])
    assert runs == 26, runs
    assert sum(1 for p in presets if p["sample"]) == 161
    assert sum(1 for p in presets if p["content"]) == 401
    assert sum(1 for p in presets if not p["sample"] and not p["content"]) == 50
    every_file = {f for kind in SAMPLE_TONE_COUNTS for _, f in sample_files(kind)}
    assert len(every_file) == 125
    assert {p["sample"] for p in presets if p["sample"]} == every_file
    ids = {pid for p in presets for pid, _ in p["values"]}
    assert ids == set(RANGE), sorted(set(RANGE) ^ ids)
    assert len(ids) == 73
    for p in presets:
        if p["content"]:
            assert p["content"].startswith("Samples/" + p["category"] + "/Plinq ")
            assert {pid for pid, _ in p["values"]} <= {"output", "smpSustain", "smpRelease", "layerMix"}
    assert sum(1 for p in presets if p["content"] and ("layerMix", 8000) in p["values"]) == 4


def render(presets):
    lines = ["["]
    for i, p in enumerate(presets):
        lines.append("  {")
        fields = ['    "name": %s' % json.dumps(p["name"]), '    "category": %s' % json.dumps(p["category"])]
        if p["sample"]:
            fields.append('    "sample": %s' % json.dumps(p["sample"]))
        if p["content"]:
            fields.append('    "content": %s' % json.dumps(p["content"]))
        if p["values"]:
            inner = ",\n".join('      "%s": %s' % (pid, number_text(pid, h)) for pid, h in p["values"])
            fields.append('    "values": {\n' + inner + "\n    }")
        else:
            fields.append('    "values": {}')
        lines.append(",\n".join(fields))
        lines.append("  }," if i + 1 < len(presets) else "  }")
    lines.append("]")
    return "\n".join(lines) + "\n"


# ------------------------------------------------------------------------------------------------
# Levels: the audition tool renders the drafts and finds each preset's output level.

# The audition tool, and the file in which its runs within one generation keep the figures they measured: a
# list auditioned again after a few of its presets changed renders only those.
Tool = collections.namedtuple("Tool", "path cache")


def audition(presets, tool):
    """Runs the audition tool over the drafted list with --fit; sets each fitted preset's "output" and
    returns the figures (one dict per preset) and the broken rules."""
    with tempfile.TemporaryDirectory() as folder:
        draft = os.path.join(folder, "draft.json")
        with open(draft, "wb") as f:
            f.write(render(presets).encode("utf-8"))
        run = subprocess.run([tool.path, "--fit", "--cache", tool.cache, draft], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    if run.returncode != 0:
        raise RuntimeError("the audition tool failed: " + run.stderr.decode("utf-8", "replace"))

    lines = [json.loads(line) for line in run.stdout.decode("utf-8").splitlines() if line.strip()]
    figures = [line for line in lines if "index" in line]
    failures = [line for line in lines if "failure" in line]
    assert len(figures) == len(presets)
    for p, f in zip(presets, figures):
        assert f["name"] == p["name"], (f["name"], p["name"])
        if "output" in f:
            values = dict(p["values"])
            values["output"] = on_grid("output", f["output"] / 100.0)
            p["values"] = sorted(values.items(), key=lambda kv: ORDER[kv[0]])
    return figures, failures


# Rules the audition tool judges on each preset alone (the others compare presets within a category).
PER_PRESET_RULES = {"level", "peak", "abrupt end", "balance", "ring"}


def centre(presets, figures, failures, tool):
    """The synthesised layer spreads its six partials across the stereo field, and a wide hit can lean to one
    side: such a preset is narrowed until it balances, as a sound designer would. Every preset is fitted on
    its own, so refitting the narrowed ones alone gives the figures the whole list would."""
    for _ in range(4):
        leaning = {f["preset"] for f in failures if f["failure"] == "balance"}
        narrowed = [i for i, p in enumerate(presets)
                    if p["name"] in leaning and dict(p["values"]).get("stereoWidth", 0) > 0]
        if not narrowed:
            break
        for i in narrowed:
            values = dict(presets[i]["values"])
            values["stereoWidth"] = on_grid("stereoWidth", values["stereoWidth"] / 100.0 * 0.7)
            presets[i]["values"] = sorted(values.items(), key=lambda kv: ORDER[kv[0]])
        refitted, refailures = audition([presets[i] for i in narrowed], tool)
        names = {presets[i]["name"] for i in narrowed}
        for i, f in zip(narrowed, refitted):
            figures[i] = dict(f, index=i)
        failures = [f for f in failures if f["preset"] not in names or f["failure"] not in PER_PRESET_RULES]
        failures += [f for f in refailures if f["preset"] in names and f["failure"] in PER_PRESET_RULES]
    return figures, failures


# At most this many auditions of the whole list to part presets that sound alike.
SEPARATE_ROUNDS = 16
# At most this many steps along any one way for one preset in a generation: further, a preset would lose what its
# name and its category promise (an open hat that rang like a half-open one, a dry sound made wet).
WAY_STEPS = 2
WAYS = ("length", "colour", "mix", "spread")


def with_values(p, change):
    v = Values(p["name"])
    v.items = dict(p["values"])
    change(v)
    p["values"] = v.ordered()


def step_along(p, way, forward):
    """One step along a way, forward or back: a quarter longer or shorter; a sixth of an octave brighter or
    darker; a tenth of the mix more or less to the sample layer; a tenth more or less spread of the synthesised
    partials. The step as a change of values, and the ids it moves (no two ways move the same id)."""
    side = 1 if forward else -1
    if way == "length":
        return (lambda v: rescale_time(v, 1.25 ** side)), ("decay", "smpDecay", "holdTime", "smpRelease")
    if way == "colour":
        def colour(v):
            v.scale("toneFilter", 1.12 ** side)
            if p["sample"]:
                v.set("smpTune", v.items.get("smpTune", 0) / 100.0 + side)
                v.set("smpHighPass", v.items["smpHighPass"] / 100.0 * 1.2 ** side)
                v.scale_if_set("smpLowPass", 1.12 ** side)
        return colour, ("toneFilter", "smpTune", "smpHighPass", "smpLowPass")
    if way == "mix":
        # Never so far that one layer drowns the other.
        return (lambda v: v.set("layerMix", min(max(v.items["layerMix"] / 100.0 + 10 * side, 20), 80))), ("layerMix",)
    return (lambda v: v.set("metallicSpread", min(max(v.items["metallicSpread"] / 100.0 + 10 * side, 10), 90))), \
        ("metallicSpread",)


def stepped(p, step):
    """The preset after a step: way -> direction (True: longer, brighter, more of the sample, more spread)."""
    moved = dict(p)
    for way, forward in step.items():
        with_values(moved, step_along(moved, way, forward)[0])
    return moved


def moves(p, way, forward):
    """Whether a step along the way changes anything: at the end of a range it does not."""
    ids = step_along(p, way, forward)[1]
    before, after = dict(p["values"]), dict(stepped(p, {way: forward})["values"])
    return any(after.get(pid) != before.get(pid) for pid in ids)


# Where the list's presets stand: the steps along each way (positive: longer, brighter, more of the sample, more
# spread) that take each from its draft to where it parts from its neighbours. Those who know the list know these
# sounds, so a generation starts from here and moves only what its rules ask of it now. The steps it takes (shown
# by --report) are added here, and the list generated again from here, before it is committed: added up, a step
# back along a way or one that ended at the end of its range lands a little apart from where it was taken.
PLACED = {
    "Clean Hat": {"colour": -1},
    "Smooth Chick": {"length": -1, "colour": -1, "spread": -1},
    "Airy Hat": {"length": -1, "colour": 1, "mix": -1},
    "Smoky Chick": {"length": -1},
    "Soft Tip Hat": {"length": -1, "colour": -1, "spread": -1},
    "Fresh Stick Hat": {"colour": 1},
    "Amber Hat": {"length": 1, "colour": -1, "mix": -1},
    "Bright Drill Hat": {"length": 2, "colour": 3, "mix": -2},
    "Dark Flutter Hat": {"length": -1, "colour": -1, "mix": 1},
    "Bright Triplet Hat": {"length": -1, "colour": 1, "spread": -1},
    "Clean Roll Hat": {"length": -1, "colour": -1, "mix": -1},
    "Smooth Drill Open": {"length": 2, "colour": -2, "mix": 2},
    "Bright Open": {"mix": -1},
    "Dark Open Hat": {"length": 1, "colour": -1, "mix": -1},
    "Bright Loose Hat": {"length": 2, "colour": 1, "mix": 1},
    "Shiny Sizzle": {"length": 2, "colour": 1, "mix": -1},
    "Snappy Foot Splash": {"colour": -1},
    "Soft Open Hat": {"length": 1, "colour": -1, "mix": -1},
    "Fresh Sizzle": {"length": 1, "colour": 1, "mix": -1},
    "Cutting Loose Hat": {"colour": 1},
    "Thick Bell Ride": {"length": -1, "colour": -1, "mix": -1},
    "Fresh China": {"length": 1},
    "Cutting Swell": {"length": 2, "colour": 2, "mix": 2},
    "Mellow Wood Tick": {"length": 1, "colour": -1, "mix": -1},
    "Airy Click": {"length": 1, "colour": 1, "mix": -1},
    "Round Phaser Hat": {"length": 1, "colour": -1, "mix": 1},
    "Bright Zap": {"length": 1, "colour": 1, "mix": -1},
    "Crisp Jet Hat": {"length": 6, "colour": 6, "mix": 4},
    "Round Sheet Metal": {"length": 2, "colour": -2, "spread": -2},
    "Dry Chick": {"length": -1, "colour": -1, "spread": -1},
    "Velvet Pedal Hat": {"length": 1, "colour": -1, "mix": -1},
    "Rounded Tip Hat": {"length": -1, "colour": -1, "mix": 1},
    "Dry Stick Hat": {"mix": -1},
    "Muted Closed": {"length": -1, "spread": 1},
    "Icy Hat": {"length": 3, "colour": 3, "mix": -3},
    "Plush Foot Splash": {"length": -2, "colour": -2, "mix": -2},
    "Dry Open": {"colour": 5, "mix": -4, "spread": -1},
    "Rounded Open Hat": {"length": 1, "colour": -1, "spread": -1},
    "Velvet Sizzle": {"length": 2, "colour": -1, "mix": -1},
    "Smoky Thin Crash": {"length": 1, "colour": -1, "mix": -1},
    "Amber Splash": {"length": 3, "colour": -3, "mix": 3},
    "Thick China": {"length": -2, "colour": -2, "mix": -2},
    "Tight Clave Tick": {"length": -2, "colour": 2, "mix": 2},
    "Velvet Tick": {"length": -2, "colour": -2},
    "Soft Trap Hat": {"colour": -1, "mix": 1},
    "Fresh Roll Hat": {"colour": -1},
    "Shiny Trap Sizzle": {"length": 4, "colour": 4, "mix": 2},
    "Tight Drill Hat": {"length": -2, "colour": -2, "mix": 2},
    "Bright Reverse Swell": {"length": 1, "colour": 1, "mix": 1},
    "Punchy Sweep Tick": {"length": -2, "colour": 3, "mix": 3},
    "Dark Chorus Hat": {"length": 3, "colour": -3, "mix": -3},
    "Warm Sweep Ride": {"length": 2, "colour": -2},
    "Neat Pedal Hat": {"length": -2},
    "Firm Tip Hat": {"length": -1},
    "Icy Stick Hat": {"length": 1, "colour": 1, "mix": -1},
    "Glossy Open": {"length": 6, "colour": 6, "mix": 3},
    "Cosy Open Hat": {"length": 3, "colour": -3, "mix": -1},
}


def place(presets):
    """Takes every preset to where the list has it."""
    for p in presets:
        for way, count in PLACED.get(p["name"], {}).items():
            for _ in range(abs(count)):
                p["values"] = stepped(p, {way: count > 0})["values"]


def directions(p, figure, other, ways):
    """The ways a preset may step away from one that it sounds like: way -> (direction, whether the name leaves
    the other direction free). Length and colour go only where the name allows (quick words and short hats stay
    short, half-open hats shorter and open hats, sizzles and slow sounds longer, tone words keep their side), and
    otherwise away from the other preset; the mix and the spread go first towards the side that has less of
    them. A way that the preset has stepped along keeps its direction (ways: name -> directions), so that it
    cannot swing between two neighbours."""
    adjective, noun = p["name"].split(" ", 1)
    values = dict(p["values"])
    only_shorter = adjective in QUICK_ADJECTIVES or "Half Open" in noun or noun in SHORT_HATS
    only_longer = is_open_hat(noun) or is_slow(noun) or noun in LONG_HATS
    promised = adjective in BRIGHT_WORDS | DARK_WORDS
    free = {"length": not only_shorter and not only_longer, "colour": not promised, "mix": True, "spread": True}
    found = {
        "length": None if only_shorter and only_longer  # a quick open hat keeps its length
        else only_longer or (not only_shorter and figure["ring"] >= other["ring"]),
        "colour": adjective in BRIGHT_WORDS or (not promised and figure["centroid"] >= other["centroid"]),
        "mix": values["layerMix"] < 5000 if p["sample"] else None,
        "spread": values["metallicSpread"] < 5000,
    }
    for way, forward in ways.get(p["name"], {}).items():
        found[way], free[way] = forward, False
    return {way: (forward, free[way]) for way, forward in found.items() if forward is not None}


def candidate_steps(p, figure, other, ways, taken):
    """The steps a preset might take away from one that it sounds like, in the order they are tried: the whole
    step, along its length, its colour and its mix (its spread, when it has no sample) at once, then each way
    alone, a free way either way round. None goes further than WAY_STEPS along a way, nor past its end."""
    steps = taken.get(p["name"], {})
    open_ways = {way: (forward, free) for way, (forward, free) in directions(p, figure, other, ways).items()
                 if steps.get(way, 0) < WAY_STEPS}
    whole = {way: forward for way, (forward, _) in open_ways.items()
             if (way != "spread" or not p["sample"]) and moves(p, way, forward)}
    alone = [{way: forward} for way, (first, free) in open_ways.items()
             for forward in ((first, not first) if free else (first,)) if moves(p, way, forward)]
    return ([whole] if whole else []) + [step for step in alone if step != whole]


def nearness(presets, candidates, tool):
    """How near each candidate would come to the other presets of the list: (the nearest distance, the names of
    the presets it would sound like), by the audition tool."""
    with tempfile.TemporaryDirectory() as folder:
        listed, tried = os.path.join(folder, "list.json"), os.path.join(folder, "candidates.json")
        with open(listed, "wb") as f:
            f.write(render(presets).encode("utf-8"))
        with open(tried, "wb") as f:
            f.write(render(candidates).encode("utf-8"))
        run = subprocess.run([tool.path, "--near", tried, "--cache", tool.cache, listed], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    if run.returncode != 0:
        raise RuntimeError("the audition tool failed: " + run.stderr.decode("utf-8", "replace"))
    lines = [json.loads(line) for line in run.stdout.decode("utf-8").splitlines() if line.strip()]
    assert len(lines) == len(candidates)
    return [(line["nearest"], set(line["near"])) for line in lines]


def separate(presets, figures, failures, tool):
    """Two presets that sound alike are one sound under two names: one of each close pair is moved a step away
    from the other, and the list is auditioned again, until no two presets sound alike. Every step that either
    might take is tried first, as a sound designer listens before choosing: the first that parts the pair
    without bringing the preset near another is taken, the later preset's steps tried before the earlier one's;
    failing that, the step that leaves its preset furthest from its nearest neighbour, if further than now. A
    preset stays where it is, as the fixed presets do, once a step made it break a rule of its own (that step is
    taken back). Returns the figures, the broken rules and the steps taken (name -> way -> steps)."""
    index = {p["name"]: i for i, p in enumerate(presets)}
    staying = {s[1] for s in layout() if s[0] == "fixed"}
    ways, taken, moved, before = {}, {}, {}, {}
    for _ in range(SEPARATE_ROUNDS):
        broken = {f["preset"] for f in failures if f["failure"] != "distinct" and f["preset"] in before}
        for name in broken:
            presets[index[name]]["values"], step = before[name]
            for way, forward in step.items():
                moved[name][way] -= 1 if forward else -1
        staying |= broken
        pairs = [(f["preset"], f["other"]) for f in failures if f["failure"] == "distinct"]
        if not pairs and not broken:
            break

        # Every step that a preset of a close pair might take, and the preset where it stands, tried at once.
        options, tried = {}, {}
        for later, earlier in pairs:
            for name, other in ((later, earlier), (earlier, later)):
                if name in staying:
                    continue
                p = presets[index[name]]
                steps = [{}] + candidate_steps(p, figures[index[name]], figures[index[other]], ways, taken)
                for step in steps:
                    tried.setdefault((name, tuple(sorted(step.items()))), stepped(p, step))
                options[(later, earlier)] = options.get((later, earlier), []) + [(name, step) for step in steps[1:]]
        keys = list(tried)
        near = dict(zip(keys, nearness(presets, [tried[k] for k in keys], tool))) if keys else {}

        before = {}
        for pair in pairs:
            if pair[0] in before or pair[1] in before:
                continue  # one of them is on its way: the pair is heard again after the next audition
            found = [(name, step, near[(name, tuple(sorted(step.items())))]) for name, step in options.get(pair, [])]
            clean = [(name, step) for name, step, (_, alike) in found if not alike]
            better = [(nearest, -i, name, step) for i, (name, step, (nearest, _)) in enumerate(found)
                      if nearest > near[(name, ())][0]]
            if clean:
                name, step = clean[0]
            elif better:
                _, _, name, step = max(better)
            else:
                continue
            p = presets[index[name]]
            before[name] = (p["values"], step)
            p["values"] = stepped(p, step)["values"]
            ways.setdefault(name, {}).update(step)
            for way, forward in step.items():
                taken.setdefault(name, dict.fromkeys(WAYS, 0))[way] += 1
                moved.setdefault(name, {})[way] = moved.get(name, {}).get(way, 0) + (1 if forward else -1)
        if not before and not broken:
            break  # no step parts what is left
        figures, failures = audition(presets, tool)
        figures, failures = centre(presets, figures, failures, tool)
    return figures, failures, moved


def report(presets, figures, out):
    """Per category: the spread of the levels and the bright- and dark-named median centroids."""
    out.write("%-18s %7s %7s %7s %9s %9s\n" % ("category", "spread", "min", "max", "bright Hz", "dark Hz"))
    categories = []
    for p in presets:
        if not p["content"] and p["category"] not in categories:
            categories.append(p["category"])
    for category in categories:
        rows = [(p, f) for p, f in zip(presets, figures)
                if p["category"] == category and not p["content"] and not f["silent"]]
        levels = [f["level"] for _, f in rows]
        bright = [f["centroid"] for p, f in rows if p["name"].split()[0] in BRIGHT_WORDS]
        dark = [f["centroid"] for p, f in rows if p["name"].split()[0] in DARK_WORDS]
        out.write("%-18s %7.1f %7.1f %7.1f %9s %9s\n" % (
            category, max(levels) - min(levels), min(levels), max(levels),
            "%.0f" % statistics.median(bright) if bright else "-", "%.0f" % statistics.median(dark) if dark else "-"))


def main(argv):
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    path = os.path.join(root, "build", "test", "tools", "PlinqPresetAudition")
    if "--audition" in argv:
        path = argv[argv.index("--audition") + 1]
    if not os.access(path, os.X_OK):
        sys.stderr.write("no audition tool at %s: build the target PlinqPresetAudition, or pass --audition PATH\n"
                         % path)
        return 2

    presets = build()
    place(presets)
    check(presets)
    with tempfile.TemporaryDirectory() as folder:
        tool = Tool(path, os.path.join(folder, "figures.jsonl"))
        figures, failures = audition(presets, tool)
        figures, failures = centre(presets, figures, failures, tool)
        figures, failures, moved = separate(presets, figures, failures, tool)
    check(presets)
    for failure in failures:
        sys.stderr.write("rule %s broken by %s: %s\n" % (failure["failure"], failure["preset"], failure["detail"]))
    if "--report" in argv:
        report(presets, figures, sys.stderr)
        for p in presets:
            steps = {way: n for way, n in moved.get(p["name"], {}).items() if n}
            if steps:
                sys.stderr.write("moved %s: %s\n" % (json.dumps(p["name"]), json.dumps(steps)))

    text = render(presets)
    target = os.path.join(root, "resources", "presets", "vesko.json")
    if "--stdout" in argv:
        sys.stdout.write(text)
        return 0
    if "--check" in argv:
        with open(target, "rb") as f:
            same = f.read() == text.encode("utf-8")
        if not same:
            sys.stderr.write("vesko.json differs from the generator's output\n")
        return 0 if same else 1
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
