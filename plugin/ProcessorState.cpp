#include "plugin/PluginProcessor.h"

// The processor state: the parameter tree as binary XML ("VC2!", the text's length, the UTF-8 text, a zero
// byte), with the layer-B sample's path. The sample itself is loaded again on restore.

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356;

void writeBinaryXml (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    destData.reset();
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int) stateMagic);
        out.writeInt (0);
        xml.writeTo (out);
        out.writeByte (0);
    }
    const auto textLength = (juce::uint32) (destData.getSize() - 9);
    const auto le = juce::ByteOrder::swapIfBigEndian (textLength);
    std::memcpy (static_cast<char*> (destData.getData()) + 4, &le, sizeof (le));
}

std::unique_ptr<juce::XmlElement> readBinaryXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return nullptr;

    const juce::uint32 textLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (textLength == 0)
        return nullptr;

    const auto available = (juce::uint32) (sizeInBytes - 8);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                              (int) std::min (textLength, available));
    return juce::parseXML (text);
}

// A stored value that is not a finite number never reaches a parameter: it is replaced by the parameter's
// present value, as if the state had not named it.
void dropNonFiniteValues (juce::XmlElement& root, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto* child : root.getChildIterator())
    {
        if (! child->hasAttribute ("value"))
            continue;
        const float value = (float) child->getStringAttribute ("value").getDoubleValue();
        if (std::isfinite (value))
            continue;

        const auto id = child->getStringAttribute ("id");
        if (auto* param = apvts.getParameter (id))
            child->setAttribute ("value", (double) param->convertFrom0to1 (param->getValue()));
        else
            child->removeAttribute ("value");
    }
}
} // namespace

void KobandAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    {
        const juce::ScopedLock sl (sampleMutex);
        state.setProperty ("samplePath", samplePath, nullptr);
        state.setProperty ("sampleBlob", juce::String(), nullptr);
    }
    if (auto xml = state.createXml())
        writeBinaryXml (*xml, destData);
}

void KobandAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = readBinaryXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    dropNonFiniteValues (*xml, apvts);
    apvts.replaceState (juce::ValueTree::fromXml (*xml));

    // The tree takes the restored values on its own timer otherwise, and that would leave an undo step.
    flushParameterTree();
    undoManager.clearUndoHistory();

    const auto path = xml->getStringAttribute ("samplePath");
    if (path.startsWithChar ('/') || path.startsWithChar ('~'))
        requestSampleLoad (juce::File (path), true);
    else
        clearSample ({});
}
