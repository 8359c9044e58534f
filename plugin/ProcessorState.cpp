#include "plugin/PluginProcessor.h"
#include "engine/SafeInput.h"
#include <charconv>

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

    // The text ends at its stated length, at the end of the block or at a zero byte, whichever comes first,
    // as JUCE's own reader of these blocks takes it.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = std::min ((size_t) textLength, (size_t) sizeInBytes - 8);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    const auto length = zero != nullptr ? (size_t) (zero - text) : available;
    return koband::safeInput::parseXml (text, length);
}

// The value a parameter ends at for a stored number: clamped to its range and snapped to its steps, repeated
// until it stays put, since the float range conversion need not give back exactly what it was given.
float settledValue (juce::RangedAudioParameter& param, float value)
{
    for (int i = 0; i < 4; ++i)
    {
        const float next = param.convertFrom0to1 (param.convertTo0to1 (value));
        if (next == value)
            break;
        value = next;
    }
    return value;
}

// Every stored parameter value is written back as the value its parameter will take, so the next save writes
// exactly what was restored: a value outside its range comes back clamped, a step snapped. A value that is
// not a finite number is replaced by the parameter's present value, a missing one by its default, and a
// parameter the state does not name keeps its present value, as the parameter tree itself would read them;
// each is written out, so a state saved after a restore always names every parameter with its value.
void settleParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& apvts)
{
    const juce::Identifier param ("PARAM"), id ("id"), value ("value");
    juce::StringArray named;
    for (auto child : state)
    {
        if (! child.hasType (param))
            continue;
        auto* parameter = apvts.getParameter (child.getProperty (id).toString());
        if (parameter == nullptr)
            continue;
        named.add (parameter->paramID);

        float real = parameter->convertFrom0to1 (parameter->getDefaultValue());
        if (child.hasProperty (value))
        {
            const float stored = (float) child.getProperty (value);
            real = std::isfinite (stored) ? stored : parameter->convertFrom0to1 (parameter->getValue());
        }
        child.setProperty (value, (double) settledValue (*parameter, real), nullptr);
    }

    for (auto* p : apvts.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || named.contains (parameter->paramID))
            continue;
        juce::ValueTree child (param);
        child.setProperty (id, parameter->paramID, nullptr);
        child.setProperty (value, (double) settledValue (*parameter, parameter->convertFrom0to1 (parameter->getValue())), nullptr);
        state.appendChild (child, nullptr);
    }
}

// The loaded preset's values, against which the header shows the "modified" mark, travel with the state, so
// a sound restored in a new session is compared with the preset it came from, not with the start-up preset.
// Written in the shortest form that reads back to the same float, so a restored state saves the same text.
const juce::Identifier baselineProperty ("presetBaseline");

juce::String baselineText (const std::vector<float>& baseline)
{
    std::string text;
    char number[32];
    for (const float value : baseline)
    {
        const auto end = std::to_chars (number, number + sizeof (number), value).ptr;
        if (! text.empty())
            text += ' ';
        text.append (number, end);
    }
    return juce::String (text);
}

// The stored baseline when it names one normalised value for each parameter; nothing otherwise.
std::optional<std::vector<float>> parseBaseline (const juce::String& text, size_t parameterCount)
{
    const std::string utf8 = text.toStdString();
    std::vector<float> values;
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end)
    {
        if (*p == ' ')
        {
            ++p;
            continue;
        }
        float value = 0.0f;
        const auto [next, error] = std::from_chars (p, end, value);
        if (error != std::errc() || ! std::isfinite (value) || value < 0.0f || value > 1.0f || values.size() >= parameterCount)
            return std::nullopt;
        values.push_back (value);
        p = next;
    }
    if (values.size() != parameterCount)
        return std::nullopt;
    return values;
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
    const auto& baseline = presetManager.baseline;
    if (! baseline.empty() && baseline.size() == (size_t) getParameters().size())
        state.setProperty (baselineProperty, baselineText (baseline), nullptr);
    if (auto xml = state.createXml())
        writeBinaryXml (*xml, destData);
}

void KobandAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = readBinaryXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    settleParameterValues (state, apvts);
    const auto baseline = parseBaseline (state.getProperty (baselineProperty).toString(), (size_t) getParameters().size());
    state.removeProperty (baselineProperty, nullptr);
    apvts.replaceState (state);
    // A state from before the baseline was saved, or with a damaged one, keeps the present baseline.
    if (baseline.has_value())
        presetManager.baseline = *baseline;

    // The tree takes the restored values on its own timer otherwise, and that would leave an undo step.
    flushParameterTree();
    undoManager.clearUndoHistory();
    userSampleRequest.reset(); // a sample picked before the restore is no step of the restored sound

    const auto path = xml->getStringAttribute ("samplePath");
    if (path.startsWithChar ('/') || path.startsWithChar ('~'))
        requestSampleLoad (juce::File (path), true);
    else
        clearSample ({});
}
