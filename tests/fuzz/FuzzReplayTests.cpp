#include <gtest/gtest.h>
#include "FuzzTarget.h"
#include "FuzzSupport.h"
#include "support/TestHome.h"
#include "SourceDir.h"

// Every fuzz target over its committed seed corpus and the bad-input fixtures it takes: what a fuzzer once
// found, and what took an earlier build down, stays fixed. A crash or a broken invariant ends the run.
TEST (FuzzReplay, EveryTargetOverItsSeedsAndTheBadInputs)
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    plinqfuzz::currentProcessor() = &processor;

    const juce::File source (PLINQ_SOURCE_DIR);
    const auto fixtures = source.getChildFile ("tests/data/bad-inputs");
    ASSERT_GE (plinqfuzz::registry().size(), 10u);

    for (const auto& target : plinqfuzz::registry())
    {
        auto inputs = source.getChildFile ("tests/fuzz/corpus").getChildFile (target.name)
                          .findChildFiles (juce::File::findFiles, false, "*");
        if (juce::String (target.fixturePattern).isNotEmpty())
            inputs.addArray (fixtures.findChildFiles (juce::File::findFiles, false, target.fixturePattern));
        inputs.sort();
        EXPECT_FALSE (inputs.isEmpty()) << target.name << " has nothing to replay";

        for (const auto& input : inputs)
        {
            SCOPED_TRACE (target.name + juce::String (": ") + input.getFileName());
            juce::MemoryBlock bytes;
            ASSERT_TRUE (input.loadFileAsData (bytes));
            target.function (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
        }
    }

    plinqfuzz::waitForLoader();
    plinqfuzz::currentProcessor() = nullptr;
}
