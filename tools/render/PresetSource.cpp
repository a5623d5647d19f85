#include "PresetSource.h"

#include "VstPresetFile.h"
#include "processor/WrapperStateTrailer.h"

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

juce::String PresetSource::processorClassId()
{
    // The framework forms the identifier from two words of its own and the plug-in's two codes.
    const auto word = [] (juce::uint32 value)
    { return juce::String::toHexString (static_cast<juce::int64> (value)).paddedLeft ('0', 8); };
    return ("ABCDEF01" + word (0x9182FAEB) + word (JucePlugin_ManufacturerCode) +
            word (JucePlugin_PluginCode))
        .toUpperCase();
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
    juce::MemoryBlock content;

    if (!file.loadFileAsData (content))
        return juce::Result::fail ("the file cannot be read");

    const auto* bytes = static_cast<const char*> (content.getData());
    std::string whyNot;
    const auto preset =
        VstPresetFile::fromBytes (std::vector<char> (bytes, bytes + content.getSize()), whyNot);

    if (!preset.has_value())
        return juce::Result::fail (whyNot);

    if (!juce::String (preset->classId).equalsIgnoreCase (processorClassId()))
        return juce::Result::fail ("it was made for another plug-in (class " +
                                   juce::String (preset->classId) + ")");

    const auto blockLength =
        WrapperStateTrailer::blockLength (preset->componentState.data(), preset->componentState.size());
    if (!blockLength.has_value())
        return juce::Result::fail ("its component state is damaged");
    block.replaceAll (preset->componentState.data(), *blockLength);

    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));

    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase ("STATE"))
        return juce::Result::fail ("its component state is not a Halvane state");

    return juce::Result::ok();
}
