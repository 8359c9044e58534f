#include "EditorTestSupport.h"
#include "plugin/PluginEditor.h"
#include "presets/FactorySamples.h"
#include "ui/editor/AppLookAndFeel.h"
#include "ui/editor/Dice.h"
#include "ui/look/Fonts.h"
#include "ui/look/PixelProbe.h"
#include "tests/ui/SpecimenSheet.h"
#include "tests/ui/WindowedSupport.h"
#include "SourceDir.h"

// The editor in a real window on the virtual display: its pop-up menus and the save prompt, driven with keys
// as a user would, the sample slot's tooltip under the pointer, and what it repaints when nothing happens.

namespace
{
class EditorWindowed : public editortest::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // As the application runs it: the product's look-and-feel is the default around the editor.
        appLookAndFeel = std::make_unique<koband::editor::AppLookAndFeel>();
        editor = std::make_unique<KobandAudioProcessorEditor> (*processor);
        editor->setSize (1280, 860);
        ASSERT_TRUE (windowed::showFocused (*editor, juce::ComponentPeer::windowHasTitleBar));
        // The pointer waits over the window's left edge meter, inside the window but away from where the menus
        // open, so it never picks an item.
        const auto rest = editor->localPointToGlobal (juce::Point<int> (20, 840));
        juce::Desktop::setMousePosition (rest);
        ASSERT_TRUE (waitFor ([rest] { return juce::Desktop::getMousePosition() == rest; })) << "the pointer never moved";
        // A menu closes itself when no component of the application has the keyboard focus (it takes that for
        // the user switching to another program); the FX strip takes it, as a click on it would.
        editor->fxBar->grabKeyboardFocus();
        ASSERT_TRUE (editor->fxBar->hasKeyboardFocus (true)) << "the focused window's FX strip did not take the focus";
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (waitFor ([] { return modal() == nullptr; })) << "a menu or prompt stayed open";
        EXPECT_TRUE (windowed::deliverPosted());
        editor.reset();
        appLookAndFeel.reset();
        ProcessorFixture::TearDown();
    }

    static bool waitFor (const std::function<bool()>& condition) { return windowed::waitFor (condition); }

    static juce::Component* modal() { return juce::Component::getCurrentlyModalComponent(); }

    // A key as the window system delivers it: to the component that has the keyboard focus; then whatever it
    // posted is delivered.
    void key (const juce::KeyPress& k)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* target = focused != nullptr ? focused : modal();
        ASSERT_NE (target, nullptr);
        ASSERT_NE (target->getPeer(), nullptr);
        target->getPeer()->handleKeyPress (k);
        ASSERT_TRUE (windowed::deliverPosted());
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress (0, juce::ModifierKeys(), c));
    }

    // Opens a pop-up menu and presses keys in its window, each once the menu is up.
    void chooseWithKeys (const std::function<void()>& open, std::initializer_list<int> keyCodes)
    {
        open();
        int pressed = 0;
        for (int code : keyCodes)
        {
            ASSERT_TRUE (waitFor ([] { return modal() != nullptr; }))
                << "no menu is open for key " << pressed + 1 << " (it never opened, or it closed by itself)";
            ASSERT_NE (modal(), editor->savePrompt.get()) << "the save prompt, not a menu";
            modal()->keyPressed (juce::KeyPress (code));
            ++pressed;
            ASSERT_TRUE (windowed::deliverPosted());
        }
    }

    std::unique_ptr<koband::editor::AppLookAndFeel> appLookAndFeel;
    std::unique_ptr<KobandAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorWindowed, SampleMenuPicksWithKeysAndEscapeChangesNothing)
{
    const int generation = processor->loadGeneration.load();
    chooseWithKeys ([this] { editor->showSampleMenu(); }, { juce::KeyPress::escapeKey });
    EXPECT_TRUE (waitFor ([] { return modal() == nullptr; }));
    EXPECT_EQ (processor->loadGeneration.load(), generation);

    chooseWithKeys ([this] { editor->showSampleMenu(); }, { juce::KeyPress::downKey, juce::KeyPress::returnKey });
    ASSERT_TRUE (waitFor ([&] { return processor->loadGeneration.load() != generation; }));
    ASSERT_TRUE (sampletest::waitForLoader (*processor));
    EXPECT_EQ (juce::File (samplePath()).getFileName(), koband::factorySamples::names()[0]);
}

TEST_F (EditorWindowed, SavePromptSavesTheTypedNameOnReturnAndNothingOnEscape)
{
    auto& presets = processor->presetManager;
    chooseWithKeys ([this] { editor->showSaveMenu(); }, { juce::KeyPress::downKey, juce::KeyPress::returnKey }); // "Save preset as..."
    ASSERT_TRUE (waitFor ([&] { return editor->savePrompt != nullptr && modal() == editor->savePrompt.get(); }));
    EXPECT_EQ (editor->savePrompt->getParentComponent(), editor.get()) << "drawn inside the window";
    EXPECT_EQ (editor->savePrompt->getBounds().getCentre(), editor->getLocalBounds().getCentre());
    EXPECT_EQ (editor->savePrompt->getTextEditorContents ("name"), "") << "Init offers an empty field";

    type ("Night Hat");
    key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitFor ([&] { return editor->savePrompt == nullptr; }));
    EXPECT_TRUE (presets.userPresetFile ("Night Hat").existsAsFile());
    EXPECT_EQ (presets.currentName(), "Night Hat");

    editor->promptSavePreset ("Other");
    ASSERT_TRUE (waitFor ([&] { return modal() == editor->savePrompt.get(); }));
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (waitFor ([&] { return editor->savePrompt == nullptr; }));
    EXPECT_FALSE (presets.userPresetFile ("Other").existsAsFile());
}

TEST_F (EditorWindowed, ThePromptsFieldKeepsTheKeysWhenTheWindowsFocusComesBackLate)
{
    // The order the window system delivers when "Save preset as..." is clicked with the mouse: the menu's
    // window takes the focus from the editor's window while a pad has it, the prompt's field takes the focus,
    // and only then does the editor's window hear that the focus is back, which hands it back to the pad. Keys
    // typed at once, or after the focus has settled, go to the field all the same.
    auto& presets = processor->presetManager;
    auto* peer = editor->getPeer();
    for (const bool settleFirst : { false, true })
    {
        SCOPED_TRACE (settleFirst ? "typed after the focus settled" : "typed at once");
        const juce::String typed = settleFirst ? "Night Hat" : "Day Hat";
        editor->padA.grabKeyboardFocus();
        ASSERT_TRUE (waitFor ([&] { return editor->padA.hasKeyboardFocus (false); }));
        peer->handleFocusLoss();
        editor->promptSavePreset ("Dark Closed");
        ASSERT_TRUE (waitFor ([&] { return modal() == editor->savePrompt.get(); }));
        auto* field = editor->savePrompt->nameField();
        ASSERT_TRUE (field->hasKeyboardFocus (false));
        peer->handleFocusGain();
        ASSERT_FALSE (field->hasKeyboardFocus (false)) << "JUCE gave the focus back to the pad";
        if (settleFirst)
            EXPECT_TRUE (waitFor ([&] { return field->hasKeyboardFocus (false); })) << "the prompt takes it back";

        type (typed);
        EXPECT_EQ (field->getText(), typed) << "the old name, selected, was replaced";
        key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitFor ([&] { return editor->savePrompt == nullptr; }));
        EXPECT_TRUE (presets.userPresetFile (typed).existsAsFile());
        EXPECT_FALSE (presets.userPresetFile ("Dark Closed").existsAsFile());
        EXPECT_EQ (presets.currentName(), typed);
    }
}

TEST_F (EditorWindowed, AFailedSaveSaysWhyAndBringsThePromptBackWithTheName)
{
    auto& presets = processor->presetManager;
    ASSERT_TRUE (presets.appFolder.createDirectory());
    ASSERT_TRUE (presets.presetsFolder.replaceWithText ("a file where the folder should be"));

    juce::String shownProblem;
    std::function<void()> dismiss;
    editor->showProblem = [&] (const juce::String&, const juce::String& message, std::function<void()> dismissed)
    {
        shownProblem = message;
        dismiss = std::move (dismissed);
    };

    editor->promptSavePreset ("");
    ASSERT_TRUE (waitFor ([&] { return modal() == editor->savePrompt.get(); }));
    type ("Kept Name");
    key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitFor ([&] { return shownProblem.isNotEmpty(); }));
    EXPECT_TRUE (shownProblem.contains ("could not be created")) << shownProblem;
    EXPECT_EQ (presets.currentName(), "Init");

    ASSERT_TRUE (dismiss != nullptr);
    dismiss();
    ASSERT_TRUE (waitFor ([&] { return editor->savePrompt != nullptr && modal() == editor->savePrompt.get(); }));
    EXPECT_EQ (editor->savePrompt->getTextEditorContents ("name"), "Kept Name");
    key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (waitFor ([&] { return editor->savePrompt == nullptr; }));
}

TEST_F (EditorWindowed, MenusAndDefaultFontsUseTheEmbeddedFace)
{
    const auto& faces = Fonts::faces();
    EXPECT_EQ (juce::Font (13.0f).getTypefacePtr(), faces.plexRegular) << "a default font, anywhere in the app";
    EXPECT_EQ (juce::Font (13.0f, juce::Font::bold).getTypefacePtr(), faces.plexSemiBold);

    // The save menu as it shows, its first item "Save preset as..." measured by the extent of its ink.
    editor->showSaveMenu();
    ASSERT_TRUE (waitFor ([] { return modal() != nullptr; }));
    auto* menu = modal();
    ASSERT_GT (menu->getNumChildComponents(), 0);
    const auto item = menu->getChildComponent (0)->getBounds();
    const auto shot = menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f);
    const auto background = shot.getPixelAt (item.getX() + 1, item.getCentreY());
    const auto menuInk = lookprobe::inkBounds (shot, background, 40, item);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitFor ([] { return modal() == nullptr; })) << "the menu stayed open";

    // The same text at the menu's font height in the embedded face and in the system's own sans-serif.
    auto& laf = appLookAndFeel->get();
    const float height = laf.getPopupMenuFont().getHeight();
    const auto systemSans = juce::LookAndFeel_V4().getTypefaceForFont (juce::Font (height));
    ASSERT_NE (systemSans, faces.plexRegular);
    auto inkOf = [&] (juce::Typeface::Ptr face)
    {
        auto image = lookprobe::canvas (item.getWidth(), item.getHeight(), background);
        juce::Graphics g (image);
        g.setFont (juce::Font (face).withHeight (height));
        g.setColour (laf.findColour (juce::PopupMenu::textColourId));
        g.drawText ("Save preset as...", image.getBounds().withTrimmedLeft (20), juce::Justification::centredLeft, false);
        return lookprobe::inkBounds (image, background, 40);
    };
    const auto embedded = inkOf (faces.plexRegular), system = inkOf (systemSans);
    ASSERT_GE (std::abs (embedded.getWidth() - system.getWidth()), 4) << "the two faces tell apart by width";

    EXPECT_NEAR (menuInk.getWidth(), embedded.getWidth(), 1) << "the menu's text is the embedded face";
    EXPECT_NEAR (menuInk.getHeight(), embedded.getHeight(), 1);
    EXPECT_GE (std::abs (menuInk.getWidth() - system.getWidth()), 3) << "not the system's sans-serif";
}

TEST_F (EditorWindowed, DiceWithNoPartChosenOpensItsMenuAndTheMenuTicksParts)
{
    koband::editor::dice::setParts (processor->apvts.state, 0);
    const auto before = editortest::valuesOf (*processor);
    editor->rollDice();
    ASSERT_TRUE (waitFor ([] { return modal() != nullptr; })) << "the menu instead of a roll";
    EXPECT_TRUE (editortest::changedIds (before, editortest::valuesOf (*processor)).isEmpty());
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitFor ([] { return modal() == nullptr; })) << "the menu stayed open";

    chooseWithKeys ([this] { editor->rollDice(); }, { juce::KeyPress::downKey, juce::KeyPress::returnKey }); // "Synth (Layer A)"
    ASSERT_TRUE (waitFor ([&] { return editor->diceParts() == koband::editor::dice::synthPart; }));
    EXPECT_TRUE (waitFor ([] { return modal() == nullptr; })) << "the menu closes after each change";

    editor->rollDice();
    EXPECT_EQ (processor->presetManager.currentName(), "Dice 1");
}

TEST_F (EditorWindowed, NothingIsRepaintedWhileNothingChanges)
{
    // A transparent layer over the whole window is painted whenever anything under it is.
    struct Overlay : juce::Component
    {
        int paints = 0;
        void paint (juce::Graphics&) override { ++paints; }
    } overlay;
    overlay.setInterceptsMouseClicks (false, false);
    overlay.setBounds (editor->getLocalBounds());
    editor->addAndMakeVisible (overlay);

    // At rest: the first renders of the previews shown, and three refresh ticks in a row that paint nothing.
    auto previewsShown = [this]
    {
        for (auto* preview : { &editor->wholeHitPreview, &editor->envelopeA.preview, &editor->envelopeB.preview })
            if (! preview->valid || preview->rendering())
                return false;
        return true;
    };
    auto ticksFrom = [this] (int ticks) { return [this, end = editor->ticksRun + ticks] { return editor->ticksRun >= end; }; };
    int settled = -1;
    ASSERT_TRUE (waitFor ([&]
    {
        if (! previewsShown())
            return false;
        const int paints = overlay.paints;
        if (! windowed::waitFor (ticksFrom (3)))
            return false;
        if (overlay.paints != paints)
            return false;
        settled = paints;
        return true;
    })) << "the window never came to rest";

    // Thirty ticks (about a second) with nothing changing paint nothing.
    ASSERT_TRUE (waitFor (ticksFrom (30))) << "the refresh ticks stopped";
    EXPECT_EQ (overlay.paints, settled) << "an idle second repainted something";
    editor->removeChildComponent (&overlay);
}

TEST_F (EditorWindowed, ASampleRefusalCutShortInTheSlotIsWholeInItsTooltip)
{
    // An Ogg Vorbis file under an extension this build does not open, with a name as long as some users give.
    const auto dropped = home.folder.getChildFile ("Open Hat Field Recording at the Old Church on the Hill, Microphone "
                                                   "Pair B (Small Diaphragm), Close Position, Take 12 of 14, Edited.oga");
    ASSERT_TRUE (juce::File (PLINQ_SOURCE_DIR).getChildFile ("tests/fuzz/corpus/audio_ogg/stereo.ogg").copyFileTo (dropped));
    auto& slot = editor->sampleSlot;
    const auto centre = slot.getBounds().getCentre();
    editor->filesDropped ({ dropped.getFullPathName() }, centre.x, centre.y);
    ASSERT_TRUE (waitFor ([&] { return slot.isError; }));
    const auto message = slot.message;
    EXPECT_TRUE (message.startsWith (dropped.getFileName() + " isn't a file type this build opens.")) << message;
    EXPECT_TRUE (message.contains (".ogg")) << "the message names the extension to use";

    // The pointer moves onto the slot and rests there, reported to the window as the window system reports it.
    const auto onSlot = editor->localPointToGlobal (centre);
    juce::Desktop::setMousePosition (onSlot);
    ASSERT_TRUE (waitFor ([onSlot] { return juce::Desktop::getMousePosition() == onSlot; })) << "the pointer never moved";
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
    juce::GlyphArrangement lines;
    lines.addJustifiedText (Fonts::forRole (pelto::tokens::type::label, 12.0f), message, 0.0f, 0.0f,
                            (float) tip.getWidth() - 20.0f, juce::Justification::left);
    EXPECT_GE (lines.getBoundingBox (0, -1, true).getHeight(), 30.0f) << "the message takes several lines";
    EXPECT_LE (lines.getBoundingBox (0, -1, true).getHeight(), (float) tip.getHeight() - 8.0f)
        << "every line of the message fits in the tip";
    EXPECT_TRUE (editor->getLocalBounds().contains (tip));
    const auto area = tip.getUnion (slot.getBounds()).expanded (12);
    specimen::write (editor->createComponentSnapshot (area, true, 2.0f), "sample-slot-tooltip.png");
}

TEST_F (EditorWindowed, ThePromptStaysOpenAndSaysWhyForANameItCannotSaveUnder)
{
    auto& presets = processor->presetManager;
    const auto factoryName = koband::presets::factory()[100].name;
    editor->promptSavePreset ("");
    ASSERT_TRUE (waitFor ([&] { return modal() == editor->savePrompt.get(); }));
    auto* prompt = editor->savePrompt.get();
    auto* field = prompt->nameField();
    ASSERT_NE (field, nullptr);

    // Return on an empty field, then on factory preset names (in any case): the prompt stays, says why, and keeps
    // the name.
    const struct
    {
        juce::String typed, problem;
    } refused[] { { "", "Type a name for the preset." },
                  { "init", "\"Init\" is the name of a factory preset. Please choose another name." },
                  { factoryName, "\"" + factoryName + "\" is the name of a factory preset. Please choose another name." } };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.typed);
        key (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)); // what is typed replaces the last name
        type (r.typed);
        key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitFor ([&] { return prompt->problem() == r.problem; })) << "the prompt never said why";
        ASSERT_TRUE (windowed::deliverPosted());
        EXPECT_EQ (editor->savePrompt.get(), prompt) << "the prompt stays open";
        EXPECT_EQ (modal(), prompt);
        EXPECT_EQ (field->getText(), r.typed) << "the name is kept to be changed";
        EXPECT_TRUE (field->hasKeyboardFocus (false));
        EXPECT_FALSE (presets.presetsFolder.exists()) << "nothing was saved";
        EXPECT_EQ (presets.currentName(), "Init");
    }
    EXPECT_EQ (prompt->getBounds().getCentre(), editor->getLocalBounds().getCentre()) << "still centred";
    specimen::write (editor->createComponentSnapshot (prompt->getBounds().expanded (16), true, 2.0f),
                     "save-prompt-factory-name.png");

    // The Save button clicked with the mouse says the same and leaves the keys in the field.
    juce::TextButton* save = nullptr;
    for (auto* child : prompt->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Save")
            save = button;
    ASSERT_NE (save, nullptr);
    auto click = [&]
    {
        const auto at = editor->getLocalPoint (save, save->getLocalBounds().getCentre()).toFloat();
        auto* peer = editor->getPeer();
        for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        ASSERT_TRUE (windowed::deliverPosted());
    };
    click();
    EXPECT_EQ (editor->savePrompt.get(), prompt);
    EXPECT_EQ (modal(), prompt);
    ASSERT_TRUE (waitFor ([&] { return field->hasKeyboardFocus (false); })) << "the field never took the keys back";

    // Another name, typed on, is saved: the prompt closes and the preset is a user preset of its own.
    type (" Mine");
    EXPECT_EQ (field->getText(), factoryName + " Mine");
    click();
    ASSERT_TRUE (waitFor ([&] { return editor->savePrompt == nullptr; })) << "the prompt stayed open";
    EXPECT_TRUE (presets.userPresetFile (factoryName + " Mine").existsAsFile());
    EXPECT_EQ (presets.currentName(), factoryName + " Mine");
    editor->refreshHeader();
    EXPECT_EQ (editor->presetBar.category, "User");
}
