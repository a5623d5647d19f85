#include "editor/PresetDialogs.h"

#include "processor/PedalPresetFile.h"

namespace
{
constexpr const char* nameField = "name";
} // namespace

PresetDialogs::PresetDialogs (juce::Component& ownerComponent) : owner (ownerComponent) {}

PresetDialogs::~PresetDialogs()
{
    *alive = false;
}

void PresetDialogs::present (std::unique_ptr<juce::AlertWindow> window,
                             std::function<void (juce::AlertWindow&, int)> onResult)
{
    // Inside the plug-in's window rather than on the desktop: some hosts keep their plug-in
    // windows above every other window, which would hide a separate one.
    auto& parent = *owner.getTopLevelComponent();
    // A question asked from the previous one's answer replaces it while that answer runs; the
    // previous window is kept until the next question.
    retired = std::move (current);
    current = std::move (window);
    parent.addAndMakeVisible (*current);
    current->setCentrePosition (parent.getLocalBounds().getCentre());

    // The callback may come after these dialogs and their windows are gone (the editor closed
    // with a question open): then it answers nothing.
    current->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [this, stillAlive = std::weak_ptr<bool> (alive),
             shown = juce::Component::SafePointer<juce::AlertWindow> (current.get()), onResult] (int result)
            {
                const auto dialogsAlive = stillAlive.lock();
                if (dialogsAlive == nullptr || !*dialogsAlive || shown == nullptr)
                    return;
                auto* answered = shown.getComponent();
                onResult (*answered, result);
                // The answer may have closed the dialogs (and with them this window).
                if (*dialogsAlive && current.get() == answered)
                    current.reset();
            }));
}

void PresetDialogs::askPresetName (std::function<void (juce::String)> onAnswer)
{
    auto window = std::make_unique<juce::AlertWindow> ("Save Preset",
                                                       "Name the preset:", juce::MessageBoxIconType::NoIcon);
    window->addTextEditor (nameField, {});
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    present (std::move (window), [onAnswer] (juce::AlertWindow& shown, int result)
             { onAnswer (result == 1 ? shown.getTextEditorContents (nameField) : juce::String()); });

    // So that the name can be typed at once, and Return saves it.
    if (auto* field = current->getTextEditor (nameField))
        field->grabKeyboardFocus();
}

void PresetDialogs::askToReplace (const juce::String& presetName, std::function<void (bool)> onAnswer)
{
    auto window = std::make_unique<juce::AlertWindow> (
        "Replace Preset", "A preset named " + presetName.quoted() + " exists already. Replace it?",
        juce::MessageBoxIconType::QuestionIcon);
    window->addButton ("Replace", 1);
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    present (std::move (window), [onAnswer] (juce::AlertWindow&, int result) { onAnswer (result == 1); });
}

void PresetDialogs::choosePresetFile (const juce::File& startFolder,
                                      std::function<void (juce::File)> onAnswer)
{
    chooser = std::make_unique<juce::FileChooser> ("Load Preset File", startFolder,
                                                   juce::String ("*") + PedalPresetFile::fileExtension);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [onAnswer] (const juce::FileChooser& shown) { onAnswer (shown.getResult()); });
}

void PresetDialogs::showMessage (const juce::String& title, const juce::String& text)
{
    auto window = std::make_unique<juce::AlertWindow> (title, text, juce::MessageBoxIconType::WarningIcon);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey));
    present (std::move (window), [] (juce::AlertWindow&, int) {});
}
