#include "editor/PresetMenu.h"

#include "editor/PresetDialogs.h"
#include "processor/PedalPresetFile.h"
#include "processor/StateReader.h"

namespace
{
// Knob values are set in steps of 0.001; a value within a tenth of that holds the preset's.
constexpr float sameValueTolerance = 1.0e-4f;
constexpr const char* userPresetsHeading = "Your Presets";
} // namespace

PresetMenu::PresetMenu (PedalDefinition pedalDefinition, juce::AudioProcessorValueTreeState& state,
                        juce::String idPrefix, juce::Component& ownerComponent)
    : definition (std::move (pedalDefinition)), apvts (state), parameterIdPrefix (std::move (idPrefix)),
      owner (ownerComponent), userFolder (PedalPresetFile::userPresetFolder()),
      dialogs (std::make_unique<PresetDialogs> (ownerComponent))
{
    presenter =
        [this] (juce::PopupMenu menu, juce::Point<int> screenPosition, std::function<void (int)> onChosen)
    {
        // Drawn inside the plug-in's window, which every host shows, where the click was (not
        // where the pointer is by the time the menu opens).
        menu.showMenuAsync (juce::PopupMenu::Options()
                                .withParentComponent (owner.getTopLevelComponent())
                                .withTargetScreenArea ({screenPosition.x, screenPosition.y, 1, 1}),
                            std::move (onChosen));
    };
}

PresetMenu::~PresetMenu()
{
    *alive = false;
}

void PresetMenu::show (juce::Point<int> screenPosition)
{
    presenter (build(), screenPosition,
               [this, stillAlive = alive] (int itemId)
               {
                   if (*stillAlive)
                       choose (itemId);
               });
}

juce::PopupMenu PresetMenu::build()
{
    juce::PopupMenu menu;
    const auto current = findCurrentFactoryPreset();
    juce::String group;

    for (size_t i = 0; i < definition.presets.size(); ++i)
    {
        const auto& preset = definition.presets[i];
        if (i == 0 || preset.group != group)
        {
            group = preset.group;
            menu.addSectionHeader (group);
        }
        menu.addItem (firstFactoryItem + static_cast<int> (i), preset.name, true,
                      current == static_cast<int> (i));
    }

    // Kept for the choice: the folder may change while the menu is open.
    listedUserPresets = findUserPresets();
    if (!listedUserPresets.isEmpty())
    {
        menu.addSectionHeader (userPresetsHeading);
        for (int i = 0; i < listedUserPresets.size(); ++i)
            menu.addItem (firstUserItem + i, listedUserPresets[i].getFileNameWithoutExtension());
    }

    menu.addSeparator();
    menu.addItem (savePresetItem, "Save Preset...");
    menu.addItem (loadPresetFileItem, "Load Preset File...");
    menu.addItem (resetToDefaultsItem, "Reset to Defaults");
    return menu;
}

void PresetMenu::choose (int itemId)
{
    const auto factoryIndex = itemId - firstFactoryItem;
    if (factoryIndex >= 0 && factoryIndex < static_cast<int> (definition.presets.size()))
        return setThroughHost (definition.presets[static_cast<size_t> (factoryIndex)].values);

    if (itemId >= firstUserItem && itemId < savePresetItem)
    {
        if (const auto index = itemId - firstUserItem; index < listedUserPresets.size())
            loadFile (listedUserPresets[index]);
        return;
    }

    switch (itemId)
    {
    case savePresetItem:
        askNameAndSave();
        break;
    case loadPresetFileItem:
        dialogs->choosePresetFile (userFolder,
                                   [this, stillAlive = alive] (juce::File file)
                                   {
                                       if (*stillAlive && file != juce::File())
                                           loadFile (file);
                                   });
        break;
    case resetToDefaultsItem:
        resetToDefaults();
        break;
    default:
        break;
    }
}

juce::RangedAudioParameter* PresetMenu::findParameter (const juce::String& parameterId) const
{
    return apvts.getParameter (parameterIdPrefix + parameterId);
}

bool PresetMenu::holds (const PresetSpec& preset) const
{
    for (const auto& [id, value] : preset.values)
    {
        const auto* current = apvts.getRawParameterValue (parameterIdPrefix + id);
        if (current == nullptr || std::abs (current->load() - value) > sameValueTolerance)
            return false;
    }
    return !preset.values.empty();
}

int PresetMenu::findCurrentFactoryPreset() const
{
    for (size_t i = 0; i < definition.presets.size(); ++i)
        if (holds (definition.presets[i]))
            return static_cast<int> (i);
    return -1;
}

juce::Array<juce::File> PresetMenu::findUserPresets() const
{
    juce::Array<juce::File> presets;

    for (const auto& file : userFolder.findChildFiles (juce::File::findFiles, false,
                                                       juce::String ("*") + PedalPresetFile::fileExtension))
    {
        const auto name = file.getFileNameWithoutExtension();
        const auto isFactory =
            std::any_of (definition.presets.begin(), definition.presets.end(),
                         [&name] (const PresetSpec& preset) { return preset.name == name; });
        juce::MemoryBlock state;
        if (!isFactory && PedalPresetFile::readFile (file, state).wasOk())
            presets.add (file);
    }

    presets.sort();
    return presets;
}

void PresetMenu::setThroughHost (const Values& plainValues)
{
    for (const auto& [id, value] : plainValues)
        if (auto* parameter = findParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }
}

void PresetMenu::resetToDefaults()
{
    Values defaults;
    for (const auto& spec : definition.parameters)
        defaults.emplace_back (spec.id, spec.defaultValue);
    setThroughHost (defaults);
}

void PresetMenu::loadFile (const juce::File& file)
{
    const auto refuse = [this, &file] (const juce::String& why)
    { dialogs->showMessage ("Cannot Load Preset", file.getFileName() + " cannot be loaded: " + why + "."); };

    juce::MemoryBlock block;
    if (const auto result = PedalPresetFile::readFile (file, block); result.failed())
        return refuse (result.getErrorMessage());

    std::vector<StateReader::Parameter> parameters;
    for (const auto& spec : definition.parameters)
        if (const auto* value = apvts.getRawParameterValue (parameterIdPrefix + spec.id))
            parameters.push_back ({parameterIdPrefix + spec.id, value->load()});

    const auto tree = StateReader::read (block.getData(), block.getSize(), apvts.state.getType(), parameters);
    if (!tree.has_value())
        return refuse ("its state is damaged");

    Values values;
    for (const auto& spec : definition.parameters)
    {
        const auto entry =
            tree->getChildWithProperty (StateReader::parameterIdProperty, parameterIdPrefix + spec.id);
        if (entry.isValid())
            values.emplace_back (
                spec.id, static_cast<float> (entry.getProperty (StateReader::parameterValueProperty)));
    }
    setThroughHost (values);
}

bool PresetMenu::isUsableName (const juce::String& name)
{
    if (name.isEmpty() || name != name.trim() || name != juce::File::createLegalFileName (name) ||
        name.endsWithChar ('.') || name.length() > 100 || name.startsWithChar ('~'))
        return false;

    for (const auto character : name)
        if (character < 0x20)
            return false;

    // Windows takes the part before the first dot (and the spaces ending it) for the device.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    for (const auto* device : {"CON", "PRN", "AUX", "NUL"})
        if (stem == device)
            return false;
    return !(stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) &&
             juce::CharacterFunctions::isDigit (stem[3]));
}

bool PresetMenu::isFactoryName (const juce::String& name) const
{
    return std::any_of (definition.presets.begin(), definition.presets.end(),
                        [&name] (const PresetSpec& preset) { return preset.name.equalsIgnoreCase (name); });
}

void PresetMenu::askNameAndSave()
{
    dialogs->askPresetName (
        [this, stillAlive = alive] (juce::String name)
        {
            if (*stillAlive && name.isNotEmpty())
                saveAs (name, false);
        });
}

void PresetMenu::saveAs (const juce::String& name, bool replaceAllowed)
{
    const auto file = userFolder.getChildFile (name + PedalPresetFile::fileExtension);
    if (!isUsableName (name) || file.getParentDirectory() != userFolder)
        return dialogs->showMessage ("Cannot Save Preset",
                                     name.quoted() + " cannot be a file name: leave out \\ / : * ? \" < > | "
                                                     "and control characters, spaces or dots at either end, "
                                                     "a ~ at the start and device names such as CON, NUL, "
                                                     "COM1 or LPT1.");
    if (isFactoryName (name))
        return dialogs->showMessage (
            "Cannot Save Preset", name.quoted() + " is the name of a factory preset: choose another name.");
    if (file.exists() && !replaceAllowed)
        return dialogs->askToReplace (name,
                                      [this, stillAlive = alive, name] (bool replace)
                                      {
                                          if (*stillAlive && replace)
                                              saveAs (name, true);
                                      });

    juce::MemoryBlock state;
    apvts.processor.getStateInformation (state);
    if (const auto result = PedalPresetFile::writeFile (file, PedalPresetFile::fileFor (state, name));
        result.failed())
        dialogs->showMessage ("Cannot Save Preset", result.getErrorMessage() + ".");
}
