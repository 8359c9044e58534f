#include "ui/editor/SavePrompt.h"

SavePrompt::SavePrompt (const juce::String& initialText, juce::Component* owner)
    : juce::AlertWindow ("Save preset", "Name this sound.", juce::MessageBoxIconType::NoIcon, owner)
{
    // Drawn inside the editor as a box with rounded corners: what lies behind the corners shows through (a
    // window would be opaque, and the corners would keep whatever was last drawn there).
    setOpaque (false);
    addTextEditor (fieldName, initialText, {});
    addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getCommandID() == 1)
            button->onClick = [this] { save(); };

    if (auto* field = nameField())
    {
        // Selected once here rather than on every focus gain, so that taking the focus back in the middle
        // of typing does not select the whole name again.
        field->setSelectAllWhenFocused (false);
        field->setHighlightedRegion ({ 0, field->getTotalNumChars() });
        // Setting the text queued a message that sets it again from the field's value; a key typed before
        // that message arrived would be undone by it. Delivered now, it changes nothing.
        field->getTextValue().getValueSource().sendChangeMessage (true);
    }
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

SavePrompt::~SavePrompt() { juce::Desktop::getInstance().removeFocusChangeListener (this); }

void SavePrompt::save()
{
    auto* field = nameField();
    const auto problem = checkName != nullptr && field != nullptr ? checkName (field->getText()) : juce::String();
    if (problem.isEmpty())
    {
        exitModalState (1);
        return;
    }
    shownProblem = problem;
    setMessage (problem);
    // A click on "Save" took the focus to the button; the name is to be changed in the field.
    if (field != nullptr)
    {
        field->grabKeyboardFocus();
        field->setCaretPosition (field->getTotalNumChars());
    }
}

void SavePrompt::focusField()
{
    auto* field = nameField();
    if (field == nullptr || field->hasKeyboardFocus (false) || ! field->isShowing())
        return;
    const auto selection = field->getHighlightedRegion();
    const int caret = field->getCaretPosition();
    field->grabKeyboardFocus();
    if (selection.isEmpty())
        field->setCaretPosition (caret);
    else
        field->setHighlightedRegion (selection);
}

bool SavePrompt::keyPressed (const juce::KeyPress& key)
{
    // A key arrives here instead of at the field when the focus sits outside the prompt, on a component the
    // prompt blocks. The field takes it first, as it would have with the focus; what the field leaves (Return,
    // Escape) goes to the buttons.
    if (auto* field = nameField(); field != nullptr && ! field->hasKeyboardFocus (false) && isCurrentlyModal (true))
    {
        const bool tabbedWithin = isParentOf (juce::Component::getCurrentlyFocusedComponent());
        if (! tabbedWithin)
        {
            focusField();
            if (field->keyPressed (key))
                return true;
        }
    }
    return juce::AlertWindow::keyPressed (key);
}

void SavePrompt::globalFocusChanged (juce::Component* focused)
{
    // Focus moving among the prompt's own parts (Tab to a button) is the user's; anywhere else in the
    // application while the prompt is on top, it belongs in the field. Nothing focused means another
    // application has the keyboard: the window's next focus-in brings the field's focus back by itself.
    if (focused == nullptr || isParentOf (focused) || ! isCurrentlyModal (true))
        return;
    focusField();
}
