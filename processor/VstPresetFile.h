#pragma once

#include <optional>
#include <string>
#include <vector>

/** The VST3 preset file (".vstpreset") as hosts read and write it: a header ("VST3", format
    version 1, the processor class's identifier as 32 hexadecimal characters, the offset of the
    chunk list), the chunks themselves one after the other, and at the end the chunk list, each
    entry a four-letter ID with the chunk's offset and size. All integers are little-endian; the
    offsets and sizes are 64-bit. This class knows the component state ("Comp"), the controller
    state ("Cont") and the meta-information XML ("Info"); it needs nothing but the standard library. */
class VstPresetFile
{
public:
    std::string classId; // 32 hexadecimal characters, as the SDK writes an identifier in text
    std::vector<char> componentState;
    std::vector<char> controllerState;
    std::string metaInfo; // XML

    /** The whole file: header, then the component, controller and meta-information chunks, then
        the chunk list. */
    std::vector<char> toBytes() const;

    /** Reads a whole file. Gives nothing, and says why in one phrase, when the bytes are not a
        VST3 preset (another header or format version, an identifier that is not 32 hexadecimal
        characters), when they are cut short (the list or a chunk reaching past the end), or when
        there is no component state. The controller state and meta-information may be absent. */
    static std::optional<VstPresetFile> fromBytes (const std::vector<char>& bytes, std::string& whyNot);

    /** The meta-information that preset browsers show: the media type, the plug-in's name and
        category, and the preset's name. */
    static std::string makeMetaInfo (const std::string& presetName, const std::string& pluginName,
                                     const std::string& pluginCategory);

    static constexpr int formatVersion = 1;
    static constexpr size_t classIdLength = 32;
    static constexpr size_t headerSize = 4 + 4 + classIdLength + 8;
};
