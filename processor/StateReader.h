#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>
#include <vector>

/** Turns the bytes a host hands back into the tree the parameter state takes, or into nothing
    when the block is not one the pedal can read safely. A block is the framework's binary XML
    format: a little-endian magic number, the little-endian length of the text, the UTF-8 XML
    text, and a zero byte. Nothing here touches the processor, so a fuzzer can run it alone. */
class StateReader
{
public:
    /** A parameter as the reader needs it: its ID and the value it keeps when a state lacks it. */
    struct Parameter
    {
        juce::String id;
        float currentValue = 0.0f;
    };

    /** A parameter's entry in the tree: its ID and its value, as the framework's parameter state
        names them. */
    static inline const juce::Identifier parameterIdProperty{"id"};
    static inline const juce::Identifier parameterValueProperty{"value"};

    /** Elements nested deeper than this are refused (see the reader's depth check). */
    static constexpr int maxNestingDepth = 64;

    /** The tree for a readable block whose root has the given type (in any letter case), with
        an entry for every parameter and no value that is not a number; nothing otherwise. */
    static std::optional<juce::ValueTree> read (const void* data, std::size_t sizeInBytes,
                                                const juce::Identifier& stateType,
                                                const std::vector<Parameter>& parameters);

    /** Whether the framework's XML reader may be handed this text: well-formed XML (read as
        UTF-8 whatever its declaration says) that holds nothing the framework's reader mishandles. */
    static bool isSafeXmlText (const char* text, std::size_t numBytes);
};
