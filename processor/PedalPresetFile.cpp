#include "processor/PedalPresetFile.h"

#include "processor/StateReader.h"
#include "processor/VstPresetFile.h"

#include <cstring>

namespace
{
// The wrapper ends what it adds behind the processor's block with this marker, preceded by the
// size of its own data; the same size, as zero, also stands in front of that data.
constexpr char wrapperMarker[] = "JUCEPrivateData";
constexpr size_t wrapperMarkerLength = sizeof (wrapperMarker) - 1;
constexpr size_t wrapperSizeField = 8;
constexpr const char* stateTag = "STATE";
} // namespace

juce::String PedalPresetFile::processorClassId()
{
    // The framework forms the identifier from two words of its own and the plug-in's two codes.
    const auto word = [] (juce::uint32 value)
    { return juce::String::toHexString (static_cast<juce::int64> (value)).paddedLeft ('0', 8); };
    return ("ABCDEF01" + word (0x9182FAEB) + word (JucePlugin_ManufacturerCode) +
            word (JucePlugin_PluginCode))
        .toUpperCase();
}

juce::File PedalPresetFile::userPresetFolder()
{
    const auto vendorAndPlugin = juce::String (JucePlugin_Manufacturer) + "/" + JucePlugin_Name;
#if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("VST3 Presets/" + vendorAndPlugin);
#elif JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library/Audio/Presets/" + vendorAndPlugin);
#else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".vst3/presets/" + vendorAndPlugin);
#endif
}

std::vector<char> PedalPresetFile::componentStateFor (const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream trailer;
    trailer.writeInt64 (0);
    juce::ValueTree privateData (wrapperMarker);
    privateData.setProperty ("Bypass", false, nullptr);
    privateData.writeToStream (trailer);
    trailer.writeInt64 (static_cast<juce::int64> (trailer.getDataSize() - wrapperSizeField));
    trailer.write (wrapperMarker, wrapperMarkerLength);

    const auto* state = static_cast<const char*> (processorState.getData());
    const auto* extra = static_cast<const char*> (trailer.getData());
    std::vector<char> bytes (state, state + processorState.getSize());
    bytes.insert (bytes.end(), extra, extra + trailer.getDataSize());
    return bytes;
}

juce::Result PedalPresetFile::processorStateIn (const std::vector<char>& componentState,
                                                juce::MemoryBlock& block)
{
    auto size = componentState.size();

    if (size >= wrapperMarkerLength + wrapperSizeField &&
        std::memcmp (componentState.data() + size - wrapperMarkerLength, wrapperMarker,
                     wrapperMarkerLength) == 0)
    {
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, componentState.data() + size - wrapperMarkerLength - wrapperSizeField,
                     wrapperSizeField);
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
        const auto trailer = wrapperMarkerLength + 2 * wrapperSizeField;

        if (size < trailer || privateSize > size - trailer)
            return juce::Result::fail ("its component state is damaged");

        size -= static_cast<size_t> (privateSize) + trailer;
    }

    block.replaceAll (componentState.data(), size);
    return juce::Result::ok();
}

std::vector<char> PedalPresetFile::fileFor (const juce::MemoryBlock& processorState,
                                            const juce::String& presetName)
{
    VstPresetFile file;
    file.classId = processorClassId().toStdString();
    file.componentState = componentStateFor (processorState);
    file.metaInfo =
        VstPresetFile::makeMetaInfo (presetName.toStdString(), JucePlugin_Name, JucePlugin_Vst3Category);
    return file.toBytes();
}

juce::Result PedalPresetFile::read (const juce::MemoryBlock& fileBytes, juce::MemoryBlock& processorState)
{
    const auto* bytes = static_cast<const char*> (fileBytes.getData());
    std::string whyNot;
    const auto preset =
        VstPresetFile::fromBytes (std::vector<char> (bytes, bytes + fileBytes.getSize()), whyNot);

    if (!preset.has_value())
        return juce::Result::fail (whyNot);

    if (!juce::String (preset->classId).equalsIgnoreCase (processorClassId()))
        return juce::Result::fail ("it was made for another plug-in (class " +
                                   juce::String (preset->classId) + ")");

    juce::MemoryBlock block;
    if (auto result = processorStateIn (preset->componentState, block); result.failed())
        return result;

    // A preset file comes from anywhere: its block goes through the same hardened reader as a
    // host's saved state, never straight to the framework's XML reader.
    if (!StateReader::read (block.getData(), block.getSize(), juce::Identifier (stateTag), {}).has_value())
        return juce::Result::fail ("its component state is not a " + juce::String (JucePlugin_Name) +
                                   " state");

    processorState = std::move (block);
    return juce::Result::ok();
}

juce::Result PedalPresetFile::readFile (const juce::File& file, juce::MemoryBlock& processorState)
{
    juce::MemoryBlock content;

    if (!file.loadFileAsData (content))
        return juce::Result::fail ("the file cannot be read");

    return read (content, processorState);
}

juce::Result PedalPresetFile::writeFile (const juce::File& file, const std::vector<char>& bytes)
{
    const auto partial = file.getSiblingFile (file.getFileName() + ".partial");

    if (!file.getParentDirectory().createDirectory() ||
        !partial.replaceWithData (bytes.data(), bytes.size()) || !partial.moveFileTo (file))
    {
        partial.deleteFile();
        return juce::Result::fail ("cannot write " + file.getFullPathName());
    }

    return juce::Result::ok();
}
