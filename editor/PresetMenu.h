#pragma once

#include "definition/PedalDefinition.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The pedal's own preset menu: the definition's factory presets under their groups, with a tick
    at the one whose values the pedal holds; the user's presets in this system's VST3 preset folder;
    saving the current state there as a preset file, loading any preset file of this plug-in, and
    going back to the defaults. Every value it changes is set as a host change, in a change gesture
    of its own, so that hosts record it for undo and automation; it never touches the audio thread.
    The menu, the name prompt, the replace question, the file chooser and the messages are shown
    asynchronously through the framework, behind seams that tests replace. */
class PresetMenu
{
public:
    /** What the menu asks and tells the user. Each answer comes through its callback, on the
        message thread; an empty name or file, or false, is a cancel. */
    struct Dialogs
    {
        virtual ~Dialogs() = default;
        virtual void askPresetName (std::function<void (juce::String)> onAnswer) = 0;
        virtual void askToReplace (const juce::String& presetName, std::function<void (bool)> onAnswer) = 0;
        virtual void choosePresetFile (const juce::File& startFolder,
                                       std::function<void (juce::File)> onAnswer) = 0;
        virtual void showMessage (const juce::String& title, const juce::String& text) = 0;
    };

    /** Shows a built menu at a screen position and hands back the chosen item's ID (0 for none). */
    using MenuPresenter = std::function<void (juce::PopupMenu, juce::Point<int>, std::function<void (int)>)>;

    PresetMenu (PedalDefinition pedalDefinition, juce::AudioProcessorValueTreeState& state,
                juce::String idPrefix, juce::Component& ownerComponent);
    ~PresetMenu();

    /** Builds the menu as it stands now and shows it at the click's position on the screen; the
        choice is acted on when it comes. */
    void show (juce::Point<int> screenPosition);

    /** The menu as it would open now. Its user presets are the files listed when it was built,
        which choose() acts on whatever the folder holds by then. */
    juce::PopupMenu build();

    /** Acts on a chosen item of the menu build() made last. */
    void choose (int itemId);

    /** The factory preset, by index in the definition, whose values the pedal holds; -1 for none. */
    int findCurrentFactoryPreset() const;

    /** The Halvane presets in the user's folder, by file name, leaving out the factory presets
        installed there, files of other plug-ins and anything that is no preset. */
    juce::Array<juce::File> findUserPresets() const;

    void setUserFolder (juce::File folder) { userFolder = std::move (folder); }
    const juce::File& getUserFolder() const noexcept { return userFolder; }
    void setDialogs (std::unique_ptr<Dialogs> replacement) { dialogs = std::move (replacement); }
    void setMenuPresenter (MenuPresenter replacement) { presenter = std::move (replacement); }

    /** Whether a preset may be saved under this name: it must be usable as a file name as it is,
        on every system, inside the preset folder: none of the characters some system refuses,
        no control character, no space or dot at either end, no leading "~" (which makes a path
        of the home folder's) and none of the devices Windows reserves (CON, PRN, AUX, NUL,
        COM0-9, LPT0-9), with or without an extension. */
    static bool isUsableName (const juce::String& name);

    /** Whether the name is a factory preset's, in any case: on some systems the factory files
        are installed in the user's folder, where saving would replace them. */
    bool isFactoryName (const juce::String& name) const;

    /** The item IDs of the fixed entries; factory presets are firstFactoryItem + index, the
        user's presets firstUserItem + index. */
    enum ItemIds
    {
        firstFactoryItem = 1,
        firstUserItem = 1000,
        savePresetItem = 2001,
        loadPresetFileItem,
        resetToDefaultsItem
    };

private:
    using Values = std::vector<std::pair<juce::String, float>>;

    void setThroughHost (const Values& plainValues);
    void resetToDefaults();
    void loadFile (const juce::File& file);
    void askNameAndSave();
    void saveAs (const juce::String& name, bool replaceAllowed);
    bool holds (const PresetSpec& preset) const;
    juce::RangedAudioParameter* findParameter (const juce::String& parameterId) const;

    PedalDefinition definition;
    juce::AudioProcessorValueTreeState& apvts;
    juce::String parameterIdPrefix;
    juce::Component& owner;
    juce::File userFolder;
    juce::Array<juce::File> listedUserPresets; // as build() listed them, by item
    std::unique_ptr<Dialogs> dialogs;
    MenuPresenter presenter;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true); // for answers that come late

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenu)
};
