#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The "Save preset" prompt: a name field and the buttons "Save" (Return) and "Cancel" (Escape), drawn inside
// the editor. While it is the modal component its name field keeps the keyboard focus. On Linux the window's
// focus-in can arrive after the field took the focus (the menu that opened the prompt held the window
// system's focus until then); JUCE then hands the focus back to whatever had it before the menu opened,
// without telling the field. The prompt takes the focus back for the field whenever it lands outside the
// prompt, and a key that reaches the prompt meanwhile goes to the field as if it had never lost it.
class SavePrompt : public juce::AlertWindow, private juce::FocusChangeListener
{
public:
    static constexpr const char* fieldName = "name";

    // A prompt over `owner` with the field holding `initialText`, all of it selected so that typing
    // replaces it.
    SavePrompt (const juce::String& initialText, juce::Component* owner);
    ~SavePrompt() override;

    juce::TextEditor* nameField() const { return getTextEditor (fieldName); }

    bool keyPressed (const juce::KeyPress& key) override;

private:
    void globalFocusChanged (juce::Component* focused) override;
    // Gives the field the focus again, keeping its caret and selection as the user left them.
    void focusField();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePrompt)
};
