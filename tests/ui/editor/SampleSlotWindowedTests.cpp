#include "EditorTestSupport.h"
#include "plugin/PluginEditor.h"
#include "tests/ui/SpecimenSheet.h"
#include "SourceDir.h"

// The sample slot's message as a user meets it, in a real window on the virtual display: a file the loader
// refuses is dropped on the window, the slot shows as much of the message as fits, and with the pointer resting
// on the slot the tooltip shows all of it.

namespace
{
class SampleSlotWindowed : public editortest::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        editor = std::make_unique<KobandAudioProcessorEditor> (*processor);
        editor->setSize (1280, 860);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        editor->toFront (true);
        // JUCE shows tooltips only while the application is in front: its window has the focus.
        editor->getPeer()->grabFocus();
        ASSERT_TRUE (waitFor ([] { return juce::Process::isForegroundProcess(); }));
    }

    void TearDown() override
    {
        editor.reset();
        ProcessorFixture::TearDown();
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Waits until a condition holds, pumping messages; false after five seconds.
    static bool waitFor (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 500 && ! condition(); ++i)
            pump (10);
        return condition();
    }

    std::unique_ptr<KobandAudioProcessorEditor> editor;
};
} // namespace

TEST_F (SampleSlotWindowed, ARefusalCutShortInTheSlotIsWholeInItsTooltip)
{
    // An Ogg Vorbis file under an extension this build does not open, with a name as long as some users give.
    const auto dropped = home.folder.getChildFile ("Open Hat Field Recording at the Old Church on the Hill, Microphone Pair B (Small Diaphragm), Close Position, Take 12 of 14, Edited.oga");
    ASSERT_TRUE (juce::File (PLINQ_SOURCE_DIR).getChildFile ("tests/fuzz/corpus/audio_ogg/stereo.ogg").copyFileTo (dropped));
    auto& slot = editor->sampleSlot;
    const auto centre = slot.getBounds().getCentre();
    editor->filesDropped ({ dropped.getFullPathName() }, centre.x, centre.y);
    ASSERT_TRUE (waitFor ([&] { return slot.isError; }));
    const auto message = slot.message;
    EXPECT_TRUE (message.startsWith (dropped.getFileName() + " isn't a file type this build opens.")) << message;
    EXPECT_TRUE (message.contains (".ogg")) << "the message names the extension to use";

    // The pointer moves onto the slot and rests there, reported to the window as the window system reports it.
    juce::Desktop::setMousePosition (editor->localPointToGlobal (centre));
    pump (50);
    for (const auto p : { centre.translated (-40, 0), centre.translated (-20, 0), centre })
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), {},
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    auto& tooltip = editor->tooltipWindow;
    ASSERT_TRUE (waitFor ([&] { return tooltip.isVisible(); })) << "a tooltip shows over the slot";
    EXPECT_EQ (tooltip.getTipFor (slot), message);
    EXPECT_EQ (tooltip.getParentComponent(), editor.get());

    // All of the message is drawn, on as many lines as it takes, inside the window (the picture shows it).
    const auto tip = tooltip.getBounds();
    EXPECT_GE (tip.getHeight(), 80) << "five lines or more";
    EXPECT_TRUE (editor->getLocalBounds().contains (tip));
    const auto area = tip.getUnion (slot.getBounds()).expanded (12);
    specimen::write (editor->createComponentSnapshot (area, true, 2.0f), "sample-slot-tooltip.png");
}
