#include "StateBytes.h"

const juce::String StateBytes::declaration{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"};

juce::MemoryBlock StateBytes::wrap (const juce::String& xmlText)
{
    return wrap (xmlText, static_cast<std::uint32_t> (xmlText.getNumBytesAsUTF8()));
}

juce::MemoryBlock StateBytes::wrap (const juce::String& xmlText, std::uint32_t lengthField)
{
    const auto textBytes = xmlText.getNumBytesAsUTF8();
    juce::MemoryBlock block (8 + textBytes + 1, true);
    writeWord (block, 0, magic);
    writeWord (block, 4, lengthField);
    block.copyFrom (xmlText.toRawUTF8(), 8, textBytes);
    return block;
}

juce::MemoryBlock StateBytes::wrapElement (const juce::String& rootElement)
{
    return wrap (declaration + " " + rootElement);
}

std::uint32_t StateBytes::readWord (const juce::MemoryBlock& block, size_t offset)
{
    std::uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t> (static_cast<std::uint8_t> (block[offset + i])) << (8 * i);
    return value;
}

void StateBytes::writeWord (juce::MemoryBlock& block, size_t offset, std::uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        block[offset + i] = static_cast<char> ((value >> (8 * i)) & 0xffu);
}

juce::String StateBytes::textOf (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                   static_cast<int> (block.getSize() - 9));
}

juce::MemoryBlock StateBytes::prefix (const juce::MemoryBlock& block, size_t count)
{
    return {block.getData(), std::min (count, block.getSize())};
}
