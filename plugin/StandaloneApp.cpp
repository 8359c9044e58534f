// The standalone application: one window holding the instrument, its audio set-up and its sound kept in
// ~/.config/Plinq.settings. Every way of quitting keeps the sound for the next start: the window's close button,
// Ctrl-C in the terminal that started it (SIGINT, which JUCE turns into a plain quit that would skip the save)
// and SIGTERM (a logout, `kill`), which ends the program through the same orderly quit. Between quits the sound
// is written a short while after each change, so a crash or SIGKILL loses only the last few seconds; the file is
// written on a thread of its own, and when it cannot be written the editor's status line says so.
//
// Built into the application only (not the shared code the tests link).

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/PluginProcessor.h"
#include "plugin/StateAutosave.h"
#include "ui/editor/AppLookAndFeel.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// SIGTERM writes a byte to this pipe (all a signal handler may safely do); the message thread reads it.
int terminationPipe[2] = { -1, -1 };

extern "C" void onTermination (int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (terminationPipe[1], &byte, 1);
}

class PlinqApp : public juce::JUCEApplication
{
public:
    PlinqApp() { properties.setStorageParameters (koband::autosave::settingsOptions()); }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        lookAndFeel = std::make_unique<koband::editor::AppLookAndFeel>();
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);
        window->setVisible (true);
        watchForTermination();
        if (auto* settings = properties.getUserSettings())
        {
            writer = std::make_unique<koband::autosave::Writer> (settings->getFile());
            autosave = std::make_unique<koband::autosave::Autosave> (
                [this] { return processor(); },
                [this, settings]
                {
                    saveSound();
                    return koband::autosave::settingsBytes (*settings);
                },
                *writer,
                [this] (const juce::String& problem)
                {
                    if (auto* p = processor())
                        p->autosaveProblem = problem;
                });
        }
    }

    // Reached on every quit, SIGINT's included: the sound is saved while the window and the processor still
    // exist, then the settings file is written here and now, after any write under way, so that nothing older
    // can land after it.
    void shutdown() override
    {
        if (terminationPipe[0] >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (terminationPipe[0]);
        autosave = nullptr;
        saveSound();
        window = nullptr;
        juce::PopupMenu::dismissAllActiveMenus();
        lookAndFeel = nullptr;
        if (auto* settings = properties.getUserSettings(); settings != nullptr && writer != nullptr)
        {
            const auto written = writer->writeNow (koband::autosave::settingsBytes (*settings));
            if (written.failed())
                std::fprintf (stderr, "Plinq: %s%s\n", koband::autosave::Autosave::problemPrefix,
                              written.getErrorMessage().toRawUTF8());
        }
        writer = nullptr;
    }

    void systemRequestedQuit() override
    {
        saveSound();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
            return;
        }
        quit();
    }

private:
    KobandAudioProcessor* processor() const
    {
        return window != nullptr && window->pluginHolder != nullptr
                   ? dynamic_cast<KobandAudioProcessor*> (window->pluginHolder->processor.get())
                   : nullptr;
    }

    // The sound into the settings (in memory; the writer puts them on disk).
    void saveSound()
    {
        if (window != nullptr && window->pluginHolder != nullptr)
            window->pluginHolder->savePluginState();
    }

    void watchForTermination()
    {
        if (terminationPipe[0] < 0)
        {
            if (::pipe (terminationPipe) != 0)
                return;
            for (int fd : terminationPipe)
                ::fcntl (fd, F_SETFD, FD_CLOEXEC);
            ::fcntl (terminationPipe[1], F_SETFL, O_NONBLOCK);
        }
        juce::LinuxEventLoop::registerFdCallback (terminationPipe[0], [this] (int fd)
                                                  {
                                                      char byte = 0;
                                                      [[maybe_unused]] const auto got = ::read (fd, &byte, 1);
                                                      systemRequestedQuit();
                                                  });
        struct sigaction action {};
        action.sa_handler = onTermination;
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGTERM, &action, nullptr);
    }

    juce::ApplicationProperties properties;
    // The product's look-and-feel as JUCE's default, around the window and everything it opens.
    std::unique_ptr<koband::editor::AppLookAndFeel> lookAndFeel;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    // The only writer of the settings file, on its own thread; it outlives the window for the last write.
    std::unique_ptr<koband::autosave::Writer> writer;
    // Writes the sound a second after each change (three at most while changes go on), so that a crash or a
    // kill loses no more than that; it watches the window's processor, whichever that is, and goes first.
    std::unique_ptr<koband::autosave::Autosave> autosave;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new PlinqApp(); }
