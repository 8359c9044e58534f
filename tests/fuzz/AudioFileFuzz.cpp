#include "FuzzTarget.h"
#include "FuzzSupport.h"
#include "engine/SampleDecoding.h"
#include "engine/SampleLoader.h"
#include <cstdlib>

// A loaded sample holds numbers within any audio level only, and every failure has its message.
static void checkResult (const koband::SampleLoader::Result& result)
{
    if ((result.sample == nullptr) == result.error.isEmpty())
        plinqfuzz::fail ("a load gave neither a sample nor a message");
    if (result.sample != nullptr
        && koband::sampleDecoding::checkValues (result.sample->buffer.getReadPointer (0), result.sample->buffer.getNumSamples())
               != koband::sampleDecoding::Outcome::ok)
        plinqfuzz::fail ("a loaded sample holds a value that is not a number or far beyond any audio level");
}

// A sample file of each extension the loader reads, as a user would drop it: the loader's whole path (header
// walk here, decoding in the child). With PLINQ_FUZZ_DECODE_HERE set, the decode runs in this process
// instead, so that a fuzzer sees (and finds faults in) the codecs' own code: header walk, then what the child
// would run.
static int fuzzAudio (const uint8_t* data, size_t size, const char* extension)
{
    static const bool here = std::getenv ("PLINQ_FUZZ_DECODE_HERE") != nullptr;
    const juce::String name = juce::String ("fuzz") + extension;

    if (here)
    {
        juce::MemoryInputStream in (data, size, false);
        if (koband::sampleHeaders::check (in, koband::sampleDecoding::formatFor (name)) == koband::sampleHeaders::Verdict::fine)
            checkResult (koband::SampleLoader::loadTrusted (data, size, juce::File ("/fuzz/" + name)));
        return 0;
    }

    checkResult (koband::SampleLoader::load (plinqfuzz::writeScratchFile (name, data, size)));
    return 0;
}

#if PLINQ_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzzAudio (data, size, PLINQ_FUZZ_EXTENSION);
}
#else
 #define PLINQ_AUDIO_TARGET(ext)                                                                                \
    static const plinqfuzz::Registration audio_##ext##Registration (                                          \
        "audio_" #ext, "*." #ext, [] (const uint8_t* data, size_t size) { return fuzzAudio (data, size, "." #ext); });
PLINQ_AUDIO_TARGET (wav)
PLINQ_AUDIO_TARGET (aif)
PLINQ_AUDIO_TARGET (flac)
PLINQ_AUDIO_TARGET (ogg)
PLINQ_AUDIO_TARGET (mp3)
PLINQ_AUDIO_TARGET (m4a)
#endif
