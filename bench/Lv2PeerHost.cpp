// A small LV2 host for bench/peers.sh: it loads the plug-ins that Plinq's stages are compared with, sets their
// controls, feeds each the input of PeerSignal.h in 512-frame stereo blocks at 48 kHz and prints the CPU time
// per block, measured as Plinq's benchmarks measure theirs (process CPU time, denormals flushed to zero as on
// the audio thread, after a warm-up).
//
//   PlinqPeerHost [--min-time SECONDS] [--tone HZ | --echo] --peer NAME URI [SYMBOL=VALUE ...] [--peer ...]
//
// Prints "NAME MICROSECONDS" per peer. --tone HZ prints each peer's gain in dB for a steady sine at HZ instead,
// and --echo the time in ms of its loudest output after a click, 20 ms and later: both check that a peer is
// set up like the Plinq stage it is measured against.
#include "PeerSignal.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace
{
// The one block length of this host: it sizes the audio buffers and the scratch memory, is
// announced to the plug-ins as an option and is passed to each run call.
constexpr int block = peersignal::blockSize;

// The URID map the plug-ins ask for.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    // The placeholder at index 0 makes the first real id 1, because LV2 reserves 0 for "no URID".
    // An id is then also the index of its name.
    std::vector<std::string> names { "" };

    static LV2_URID map (LV2_URID_Map_Handle h, const char* uri)
    {
        auto* self = static_cast<UridMap*> (h);
        // The next free index is offered as the id, but emplace keeps an existing entry. The first
        // URI gets 1, a second one 2, and asking for the first again returns 1 and adds no name.
        auto [it, added] = self->ids.emplace (uri, (LV2_URID) self->names.size());
        if (added)
            self->names.push_back (uri);
        return it->second;
    }
    static const char* unmap (LV2_URID_Unmap_Handle h, LV2_URID id)
    {
        auto* self = static_cast<UridMap*> (h);
        return id < self->names.size() ? self->names[id].c_str() : nullptr;
    }
    LV2_URID operator() (const char* uri) { return map (this, uri); }
};

// One SYMBOL=VALUE argument. The symbol has to equal a control port's symbol exactly.
struct Setting
{
    std::string symbol;
    float value;
};

// The name only labels results and error messages; the URI selects the plug-in.
struct PeerSetup
{
    std::string name, uri;
    std::vector<Setting> settings;
};

// One instantiated plug-in with every port connected: audio to the block buffers, controls to their values
// (the plug-in's defaults unless set), atom inputs to an empty sequence, other outputs to scratch memory.
class Peer
{
public:
    Peer (LilvWorld* world, const LilvPlugin* plugin, const LV2_Feature* const* features, const PeerSetup& setup,
          UridMap& urids)
        : name (setup.name)
    {
        instance = lilv_plugin_instantiate (plugin, peersignal::rate, features);
        if (instance == nullptr)
            fail ("cannot instantiate " + setup.uri);

        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);

        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> mins (numPorts), maxs (numPorts), defs (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defs.data());
        // These vectors get their final size before any port is connected. The plug-in keeps the
        // raw addresses, so resizing controls or scratch later would leave it with dangling
        // pointers.
        controls.assign (numPorts, 0.0f);
        // One block of floats per port, so that no two ports share memory: port 3 starts at float
        // 1536.
        scratch.assign ((size_t) numPorts * block, 0.0f);
        atoms.resize (numPorts);
        sequenceType = urids (LV2_ATOM__Sequence);
        chunkType = urids (LV2_ATOM__Chunk);

        // Remembers which settings found a port, so that a misspelt symbol ends the program
        // instead of letting the peer be measured with its default.
        std::vector<bool> used (setup.settings.size(), false);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                // Audio ports are only collected here; they are connected after the loop, once
                // their number is known to be right.
                auto& list = isInput ? audioIns : audioOuts;
                list.push_back (i);
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                // Lilv reports NaN for a port without a default, and 0 takes its place.
                controls[i] = std::isnan (defs[i]) ? 0.0f : defs[i];
                // The search goes on after a match, so if a symbol is given twice, both count as
                // used and the later value wins.
                for (size_t k = 0; k < setup.settings.size(); ++k)
                    if (setup.settings[k].symbol == symbol)
                    {
                        controls[i] = setup.settings[k].value;
                        used[k] = true;
                    }
                // Control outputs are connected here as well; the plug-in writes its values into
                // their slots.
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                atoms[i].reset (new AtomBuffer);
                (isInput ? atomIns : atomOuts).push_back (i);
                lilv_instance_connect_port (instance, i, atoms[i]->bytes);
            }
            else
            {
                lilv_instance_connect_port (instance, i, &scratch[(size_t) i * block]);
            }
        }
        for (size_t k = 0; k < setup.settings.size(); ++k)
            if (! used[k])
                fail (setup.name + ": no control port " + setup.settings[k].symbol);
        // This has to come before the lists are indexed below. Mono plug-ins and those with
        // side-chain audio inputs are turned away.
        if (audioIns.size() != 2 || audioOuts.size() != 2)
            fail (setup.name + ": not a stereo effect");

        for (auto* n : { audioClass, controlClass, inputClass, atomClass })
            lilv_node_free (n);

        // Channels follow port order: the first audio port of each direction is taken as left, the
        // second as right.
        lilv_instance_connect_port (instance, audioIns[0], inL);
        lilv_instance_connect_port (instance, audioIns[1], inR);
        lilv_instance_connect_port (instance, audioOuts[0], outL);
        lilv_instance_connect_port (instance, audioOuts[1], outR);
        lilv_instance_activate (instance);
    }

    ~Peer()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    // Runs one block of inL / inR into outL / outR.
    void run()
    {
        // An input sequence whose size covers just its body header holds no events, so the plug-in
        // sees an empty event list in each block.
        for (auto i : atomIns)
        {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atoms[i]->bytes);
            seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
            seq->atom.type = sequenceType;
            seq->body.unit = seq->body.pad = 0;
        }
        // For an output, the host states the room available: 16384 bytes less the 8-byte atom
        // header, so 16376. The plug-in overwrites this header with what it wrote, which is why it
        // is set again before each run.
        for (auto i : atomOuts)
        {
            auto* atom = reinterpret_cast<LV2_Atom*> (atoms[i]->bytes);
            atom->size = sizeof (atoms[i]->bytes) - sizeof (LV2_Atom);
            atom->type = chunkType;
        }
        lilv_instance_run (instance, block);
    }

    // Does not return, so callers carry on without checking. The exit code is 1, while a usage
    // error gives 2.
    static void fail (const std::string& what)
    {
        std::fprintf (stderr, "PlinqPeerHost: %s\n", what.c_str());
        std::exit (1);
    }

    std::string name;
    // The plug-in holds these addresses from the constructor on, so a Peer has to stay where it
    // was built; main keeps each one behind a unique_ptr.
    alignas (64) float inL[block] {}, inR[block] {}, outL[block] {}, outR[block] {};

private:
    struct AtomBuffer
    {
        alignas (64) uint8_t bytes[16384] {};
    };

    LilvInstance* instance = nullptr;
    std::vector<uint32_t> audioIns, audioOuts, atomIns, atomOuts;
    std::vector<float> controls, scratch;
    std::vector<std::unique_ptr<AtomBuffer>> atoms;
    LV2_URID sequenceType = 0, chunkType = 0;
};

// The process clock counts the CPU time of all threads, so work a plug-in hands to its own threads
// is included, while time spent waiting is not.
double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// CPU microseconds per block: a warm-up of 200 blocks, then batches until minTime has passed.
double timePeer (Peer& peer, const peersignal::Stereo& source, double minTime)
{
    int pos = 0;
    auto next = [&]
    {
        // A full block is copied from this offset, so at least 512 frames must follow it in the
        // source. Both copies are part of the measured time.
        const int start = peersignal::nextBlockStart (pos);
        std::memcpy (peer.inL, source.left.data() + start, sizeof (peer.inL));
        std::memcpy (peer.inR, source.right.data() + start, sizeof (peer.inR));
        peer.run();
    };
    for (int i = 0; i < 200; ++i)
        next();
    long blocks = 0;
    const double t0 = cpuSeconds();
    double elapsed = 0.0;
    // The clock is read once per 100 blocks, which keeps its own cost negligible; the run may
    // overshoot minTime by up to one batch. With minTime above zero at least one batch is counted.
    while (elapsed < minTime)
    {
        for (int i = 0; i < 100; ++i)
            next();
        blocks += 100;
        elapsed = cpuSeconds() - t0;
    }
    // For example, 0.25 s spent on 5000 blocks gives 50 microseconds per block.
    return 1e6 * elapsed / (double) blocks;
}

// Compares output and input energy over 50 blocks, after 100 blocks that let filters and smoothed
// controls settle.
double toneGainDb (Peer& peer, double hz)
{
    const double w = 2.0 * M_PI * hz / peersignal::rate;
    double inEnergy = 0.0, outEnergy = 0.0;
    const int settle = 100, measure = 50;
    for (int b = 0; b < settle + measure; ++b)
    {
        // The phase comes from the absolute frame number, so the sine continues without a jump
        // from block to block.
        for (int i = 0; i < block; ++i)
            peer.inL[i] = peer.inR[i] = 0.25f * (float) std::sin (w * (double) (b * block + i));
        peer.run();
        if (b < settle)
            continue;
        for (int i = 0; i < block; ++i)
        {
            inEnergy += (double) peer.inL[i] * peer.inL[i];
            // The input sum covers one channel, as both carry the same sine, so the two outputs
            // are averaged. Unchanged audio gives 0 dB, and half the amplitude gives a quarter of
            // the energy, or -6.02 dB.
            outEnergy += 0.5 * ((double) peer.outL[i] * peer.outL[i] + (double) peer.outR[i] * peer.outR[i]);
        }
    }
    return 10.0 * std::log10 (outEnergy / inEnergy);
}

// Runs 100 silent blocks, sends a one-sample click at the start of the next, and looks for the
// loudest sample in the 100 blocks from there on. Echoes later than those 51200 frames are not
// seen.
double echoMs (Peer& peer)
{
    float best = 0.0f;
    long at = 0;
    // Leaves out the first 20 ms after the click, so that the dry signal is not taken for the
    // echo.
    const long skip = (long) (0.02 * peersignal::rate);
    for (int b = 0; b < 200; ++b)
    {
        // The inputs are cleared for each block, otherwise the click would repeat in all the
        // blocks after it.
        std::fill (std::begin (peer.inL), std::end (peer.inL), 0.0f);
        std::fill (std::begin (peer.inR), std::end (peer.inR), 0.0f);
        if (b == 100)
            peer.inL[0] = peer.inR[0] = 1.0f;
        peer.run();
        if (b < 100)
            continue;
        for (int i = 0; i < block; ++i)
        {
            // Frames since the click: the first frame of block 101 is 512.
            const long n = (long) (b - 100) * block + i;
            const float v = std::max (std::abs (peer.outL[i]), std::abs (peer.outR[i]));
            // The strict comparison keeps the earliest of equally loud samples. If the output
            // stays silent, the result is 0 ms.
            if (n >= skip && v > best)
            {
                best = v;
                at = n;
            }
        }
    }
    return 1000.0 * (double) at / peersignal::rate;
}
} // namespace

int main (int argc, char** argv)
{
#if defined(__SSE__) || defined(__x86_64__)
    // Flush denormals to zero, as Plinq's processor and the usual Linux hosts do on their audio threads.
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
    double minTime = 0.25, toneHz = 0.0;
    bool echo = false;
    std::vector<PeerSetup> setups;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--min-time" && i + 1 < argc)
            minTime = std::atof (argv[++i]);
        else if (a == "--tone" && i + 1 < argc)
            toneHz = std::atof (argv[++i]);
        else if (a == "--echo")
            echo = true;
        else if (a == "--peer" && i + 2 < argc)
        {
            // Later SYMBOL=VALUE arguments go to the peer added last; one that comes before any
            // --peer ends in the usage message.
            setups.push_back ({ argv[i + 1], argv[i + 2], {} });
            i += 2;
        }
        else if (! setups.empty() && a.find ('=') != std::string::npos)
            setups.back().settings.push_back ({ a.substr (0, a.find ('=')), std::stof (a.substr (a.find ('=') + 1)) });
        else
        {
            std::fprintf (stderr, "usage: %s [--min-time S] [--tone HZ | --echo] --peer NAME URI [SYMBOL=VALUE ...] ...\n", argv[0]);
            return 2;
        }
    }

    // The plug-ins hold pointers to this map and to the features below, so these must outlive the
    // peers, which are cleared at the end of main.
    UridMap urids;
    LV2_URID_Map map { &urids, &UridMap::map };
    LV2_URID_Unmap unmap { &urids, &UridMap::unmap };
    const int32_t blockLength = block;
    const float sampleRate = (float) peersignal::rate;
    // Minimum, maximum and nominal length are all the same, telling a plug-in that each run has
    // exactly this many frames. The zero entry ends the list.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), urids (LV2_ATOM__Float), &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
    // Carries no data; its presence alone tells the plug-in that block lengths are bounded.
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* const features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    const LilvPlugins* plugins = lilv_world_get_all_plugins (world);

    std::vector<std::unique_ptr<Peer>> peers;
    for (const auto& setup : setups)
    {
        LilvNode* uri = lilv_new_uri (world, setup.uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (plugins, uri);
        // Only the lookup key is freed; the plug-in description belongs to the world.
        lilv_node_free (uri);
        if (plugin == nullptr)
            Peer::fail ("plug-in not installed: " + setup.uri);
        // All peers are built before the first is measured, so a missing plug-in or a wrong symbol
        // stops the program before it prints any result.
        peers.push_back (std::make_unique<Peer> (world, plugin, features, setup, urids));
    }

    const auto source = peersignal::make();
    for (auto& peer : peers)
    {
        // A tone frequency above zero takes precedence over --echo; with neither, the CPU time is
        // measured.
        if (toneHz > 0.0)
            std::printf ("%s %.2f\n", peer->name.c_str(), toneGainDb (*peer, toneHz));
        else if (echo)
            std::printf ("%s %.1f\n", peer->name.c_str(), echoMs (*peer));
        else
            std::printf ("%s %.3f\n", peer->name.c_str(), timePeer (*peer, source, minTime));
        // Flushed after each peer, so finished results get through a pipe at once and survive if a
        // later plug-in crashes.
        std::fflush (stdout);
    }

    // The instances have to go before the world that their plug-ins were loaded from.
    peers.clear();
    lilv_world_free (world);
    return 0;
}
