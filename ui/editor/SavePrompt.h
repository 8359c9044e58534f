#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The "Save preset" prompt: a name field and the buttons "Save" (Return) and "Cancel" (Escape), drawn inside
// the editor. "Save" closes it only for a name that can be saved under; for any other it stays open, says why
// in place of its message, and the field keeps the name to change. While it is the modal component its name field keeps the keyboard focus. On Linux the window's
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

    // Why a typed name cannot be saved under, empty when it can; unset, every name is taken.
    std::function<juce::String (const juce::String& typed)> checkName;
    // What the prompt says in place of its message about the last name refused; empty before any.
    const juce::String& problem() const { return shownProblem; }

    bool keyPressed (const juce::KeyPress& key) override;

private:
    // "Save", clicked or by Return: closes the prompt with result 1 when the name passes checkName.
    void save();
    void globalFocusChanged (juce::Component* focused) override;
    // Gives the field the focus again, keeping its caret and selection as the user left them.
    void focusField();

    juce::String shownProblem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePrompt)
};
