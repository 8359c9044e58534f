#include "engine/LibFlacAudioFormat.h"
#include "engine/DecodingReader.h"

#include <FLAC/stream_decoder.h>
#include <cmath>
#include <limits>

namespace koband
{
namespace
{
class LibFlacReader : public DecodingReader
{
public:
    explicit LibFlacReader (juce::InputStream* source) : DecodingReader (source, "FLAC file") {}

    ~LibFlacReader() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    // Reads the metadata up to the first frame; false when it cannot be read whole or holds no stream
    // information.
    bool open()
    {
        if (decoder == nullptr)
            decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return false;
        FLAC__stream_decoder_finish (decoder);
        if (! input->setPosition (0))
            return false;

        info = {};
        damage = errorSeen = false;
        if (FLAC__stream_decoder_init_stream (decoder, &readBytes, &seekTo, &tell, &length, &atEnd, &takeFrame,
                                              &takeMetadata, &takeError, this)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return false;

        // The metadata must end before the file does (a block that claims more leaves the decoder at the end
        // of the stream), be whole and say what the frames hold. Bytes skipped before it (a damaged tag) cost
        // no sound.
        if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || damage || ! info.valid
            || FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            return false;
        errorSeen = false;

        sampleRate = info.rate;
        numChannels = info.channels;
        lengthInSamples = (juce::int64) info.total; // 36 bits; 0 when the encoder could not say
        scale = std::ldexp (1.0f, 1 - (int) info.bits);
        return true;
    }

private:
    void decodeMore() override
    {
        const bool processed = FLAC__stream_decoder_process_single (decoder) != 0;
        const auto state = FLAC__stream_decoder_get_state (decoder);
        if (damage)
            finish (End::damaged);
        else if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
            finish (End::streamEnded); // after an error too: no frame followed it
        else if (! processed || state == FLAC__STREAM_DECODER_ABORTED)
            finish (End::damaged);
    }

    bool restart() override { return open(); }

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                    void* self)
    {
        auto& in = *static_cast<LibFlacReader*> (self)->input;
        const int got = *bytes > 0 ? in.read (buffer, (int) std::min (*bytes, (size_t) 1 << 20)) : 0;
        *bytes = (size_t) std::max (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seekTo (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self)
    {
        auto& in = *static_cast<LibFlacReader*> (self)->input;
        return offset <= (FLAC__uint64) std::numeric_limits<juce::int64>::max() && in.setPosition ((juce::int64) offset)
                   ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self)
    {
        *offset = (FLAC__uint64) std::max<juce::int64> (0, static_cast<LibFlacReader*> (self)->input->getPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* self)
    {
        const auto total = static_cast<LibFlacReader*> (self)->input->getTotalLength();
        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        *bytes = (FLAC__uint64) total;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool atEnd (const FLAC__StreamDecoder*, void* self)
    {
        return static_cast<LibFlacReader*> (self)->input->isExhausted();
    }

    static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        auto& r = *static_cast<LibFlacReader*> (self);
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || r.info.valid)
            return;
        const auto& s = metadata->data.stream_info;
        r.info = { true, s.sample_rate, s.channels, s.bits_per_sample, s.total_samples };
    }

    // An error is damage only when a frame follows it. Before the first frame it is damaged metadata; after
    // the last one it is the end of a file cut off in a frame (libFLAC loses sync on what is left of it and
    // finds no frame after), or a tag.
    static void takeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
    {
        auto& r = *static_cast<LibFlacReader*> (self);
        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA)
            r.damage = true;
        r.errorSeen = true;
    }

    static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                     const FLAC__int32* const buffer[], void* self)
    {
        auto& r = *static_cast<LibFlacReader*> (self);
        const auto& h = frame->header;
        if (r.errorSeen || h.channels != r.info.channels || h.sample_rate != r.info.rate
            || h.bits_per_sample != r.info.bits)
            r.damage = true;
        if (r.damage)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        const auto frames = (int) h.blocksize;
        r.converted.resize (h.channels);
        r.pointers.resize (h.channels);
        for (unsigned int ch = 0; ch < h.channels; ++ch)
        {
            auto& out = r.converted[ch];
            if ((int) out.size() < frames)
                out.resize ((size_t) frames);
            juce::FloatVectorOperations::convertFixedToFloat (out.data(), buffer[ch], r.scale, frames);
            r.pointers[ch] = out.data();
        }
        r.deliver (r.pointers.data(), (int) h.channels, frames);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    struct StreamInfo
    {
        bool valid = false;
        unsigned int rate = 0, channels = 0, bits = 0;
        FLAC__uint64 total = 0;
    };

    FLAC__StreamDecoder* decoder = nullptr;
    StreamInfo info;
    float scale = 1.0f;
    bool damage = false;    // a frame followed an error, or disagreed with the stream information
    bool errorSeen = false; // the decoder reported an error since the last frame
    std::vector<std::vector<float>> converted;
    std::vector<const float*> pointers;
};
} // namespace

LibFlacAudioFormat::LibFlacAudioFormat() : ReadingFormat ("FLAC file", ".flac") {}
LibFlacAudioFormat::~LibFlacAudioFormat() = default;

juce::AudioFormatReader* LibFlacAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                              bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    auto reader = std::make_unique<LibFlacReader> (sourceStream);
    const bool opened = reader->open();
    return handOver (std::move (reader), opened, deleteStreamIfOpeningFails);
}
} // namespace koband
