#include "PresetSource.h"

#include "processor/PedalPresetFile.h"

namespace
{
juce::Array<juce::File> presetFolders()
{
    return {PresetSource::installedFolder(), juce::File (HALVANE_BUILT_PRESET_FOLDER)};
}

juce::Array<juce::File> presetsIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false,
                                        juce::String ("*") + PresetSource::fileExtension);
    files.sort();
    return files;
}

juce::String knownNames()
{
    juce::StringArray names;

    for (const auto& folder : presetFolders())
        for (const auto& file : presetsIn (folder))
            names.addIfNotAlreadyThere (file.getFileNameWithoutExtension(), true);

    return names.isEmpty() ? juce::String ("none are installed")
                           : "the presets are " + names.joinIntoString (", ");
}

bool looksLikeFile (const juce::String& nameOrPath)
{
    return nameOrPath.endsWithIgnoreCase (PresetSource::fileExtension) || nameOrPath.containsChar ('/') ||
           nameOrPath.containsChar (juce::File::getSeparatorChar());
}

} // namespace

juce::File PresetSource::installedFolder()
{
#if JUCE_WINDOWS
    // The all-users VST3 preset folder, %PROGRAMDATA%\VST3 Presets.
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("VST3 Presets/Corvessa/Halvane");
#else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".vst3/presets/Corvessa/Halvane");
#endif
}

juce::Result PresetSource::apply (const juce::String& nameOrPath, juce::AudioProcessor& processor)
{
    juce::File file;
    juce::MemoryBlock block;

    if (auto result = find (nameOrPath, file); result.failed())
        return result;

    if (auto result = readStateBlock (file, block); result.failed())
        return juce::Result::fail ("preset " + file.getFullPathName().quoted() +
                                   " cannot be used: " + result.getErrorMessage());

    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    return juce::Result::ok();
}

juce::Result PresetSource::find (const juce::String& nameOrPath, juce::File& file)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (looksLikeFile (nameOrPath) || cwd.getChildFile (nameOrPath).existsAsFile())
    {
        file = cwd.getChildFile (nameOrPath);

        if (!file.existsAsFile())
            return juce::Result::fail ("preset file " + file.getFullPathName().quoted() + " does not exist");

        return juce::Result::ok();
    }

    for (const auto& folder : presetFolders())
        for (const auto& candidate : presetsIn (folder))
            if (candidate.getFileNameWithoutExtension().equalsIgnoreCase (nameOrPath.trim()))
            {
                file = candidate;
                return juce::Result::ok();
            }

    return juce::Result::fail ("unknown preset \"" + nameOrPath + "\"; " + knownNames());
}

juce::Result PresetSource::readStateBlock (const juce::File& file, juce::MemoryBlock& block)
{
    return PedalPresetFile::readFile (file, block);
}
