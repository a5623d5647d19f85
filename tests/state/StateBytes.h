#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Builds and reads saved-state blocks in the plug-in's format by hand, byte by byte, so tests
    do not check the framework's writer against itself: a little-endian magic number, the
    little-endian length of the XML text, the text, and a zero byte. */
class StateBytes
{
public:
    static constexpr std::uint32_t magic = 0x21324356;

    /** A well-formed block around the given XML text (declaration included by the caller). */
    static juce::MemoryBlock wrap (const juce::String& xmlText);

    /** The same with an explicit length field, for blocks that lie about their size. */
    static juce::MemoryBlock wrap (const juce::String& xmlText, std::uint32_t lengthField);

    /** A block whose text is the standard declaration, a space and the given root element. */
    static juce::MemoryBlock wrapElement (const juce::String& rootElement);

    /** The unsigned little-endian word at the given byte offset. */
    static std::uint32_t readWord (const juce::MemoryBlock& block, size_t offset);

    /** Overwrites the little-endian word at the given byte offset. */
    static void writeWord (juce::MemoryBlock& block, size_t offset, std::uint32_t value);

    /** The bytes between the length field and the final zero byte, as text. */
    static juce::String textOf (const juce::MemoryBlock& block);

    /** The first count bytes of a block. */
    static juce::MemoryBlock prefix (const juce::MemoryBlock& block, size_t count);

    static const juce::String declaration;
};
