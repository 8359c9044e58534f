#include "engine/VorbisFileAudioFormat.h"
#include "engine/DecodingReader.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace koband
{
namespace
{
class VorbisFileReader : public DecodingReader
{
public:
    explicit VorbisFileReader (juce::InputStream* source) : DecodingReader (source, "Ogg-Vorbis file") {}

    ~VorbisFileReader() override { close(); }

    // Reads the first link's headers; false when they are not those of a Vorbis stream.
    bool open()
    {
        close();
        if (! input->setPosition (0))
            return false;

        // Read as a stream (no seek callback), each link's headers as the decoder comes to them. (Opened as a
        // file that can seek, libvorbisfile finds the links first, but skips a first link whose sound fits in
        // one page.)
        ov_callbacks callbacks { &readBytes, nullptr, nullptr, nullptr };
        if (ov_open_callbacks (this, &file, nullptr, 0, callbacks) != 0)
            return false;
        opened = true;
        link = file.current_link;

        const auto* info = ov_info (&file, -1);
        if (info == nullptr || info->channels <= 0)
            return false;
        sampleRate = (double) info->rate;
        numChannels = (unsigned int) info->channels;
        lengthInSamples = 0; // a stream says its length only at its end
        return true;
    }

private:
    void decodeMore() override
    {
        float** pcm = nullptr;
        const long got = ov_read_float (&file, &pcm, 4096, &link);
        if (got == OV_HOLE && file.current_link != link)
        {
            // Read as a stream, libvorbisfile reports a gap at the start of every link of a chained file, just
            // after the link's headers: not damage. A gap within a link is.
            link = file.current_link;
            return;
        }
        if (got == 0)
        {
            finish (End::streamEnded);
            return;
        }
        if (got < 0)
        {
            finish (End::damaged); // a gap in the pages, or a link whose headers cannot be read
            return;
        }

        const auto* info = ov_info (&file, -1);
        if (info == nullptr || info->channels <= 0 || pcm == nullptr)
            finish (End::damaged);
        else if ((double) info->rate != sampleRate)
            finish (End::rateChanged);
        else
            deliver (pcm, info->channels, (int) got);
    }

    bool restart() override { return open(); }

    void close()
    {
        if (opened)
            ov_clear (&file);
        opened = false;
    }

    static size_t readBytes (void* buffer, size_t size, size_t count, void* self)
    {
        const auto bytes = std::min (size * count, (size_t) 1 << 20);
        const int got = bytes > 0 ? static_cast<VorbisFileReader*> (self)->input->read (buffer, (int) bytes) : 0;
        return got > 0 && size > 0 ? (size_t) got / size : 0;
    }

    OggVorbis_File file {};
    bool opened = false;
    int link = 0; // the link the last frames came from
};
} // namespace

VorbisFileAudioFormat::VorbisFileAudioFormat() : ReadingFormat ("Ogg-Vorbis file", ".ogg") {}
VorbisFileAudioFormat::~VorbisFileAudioFormat() = default;

juce::AudioFormatReader* VorbisFileAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                 bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    auto reader = std::make_unique<VorbisFileReader> (sourceStream);
    const bool opened = reader->open();
    return handOver (std::move (reader), opened, deleteStreamIfOpeningFails);
}
} // namespace koband
