#pragma once

#include "editor/PresetMenu.h"

#include <memory>

/** The preset menu's questions and messages as the window shows them: alert windows inside the
    plug-in's own window (so that every host shows them over the pedal) and the system's file
    chooser for opening a preset file. */
class PresetDialogs : public PresetMenu::Dialogs
{
public:
    explicit PresetDialogs (juce::Component& ownerComponent);
    ~PresetDialogs() override;

    void askPresetName (std::function<void (juce::String)> onAnswer) override;
    void askToReplace (const juce::String& presetName, std::function<void (bool)> onAnswer) override;
    void choosePresetFile (const juce::File& startFolder, std::function<void (juce::File)> onAnswer) override;
    void showMessage (const juce::String& title, const juce::String& text) override;

private:
    /** Shows the alert window over the owner's window and hands the button's result on. */
    void present (std::unique_ptr<juce::AlertWindow> window,
                  std::function<void (juce::AlertWindow&, int)> onResult);

    juce::Component& owner;
    // False from the destructor on: the modal manager calls a window's callback later, with 0,
    // even when the window went with these dialogs, and the callback then does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::unique_ptr<juce::AlertWindow> current;
    std::unique_ptr<juce::AlertWindow> retired;
    std::unique_ptr<juce::FileChooser> chooser;
};
