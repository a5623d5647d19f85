#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** What an audio file's reader is given to read: a header made for it in memory, then a range of
    the file's own bytes, the samples, read where they lie. Nothing else of the file is in it. */
class HeaderAndSamplesStream : public juce::InputStream
{
public:
    HeaderAndSamplesStream (juce::MemoryBlock headerBytes, std::unique_ptr<juce::InputStream> file,
                            juce::int64 samplesStart, juce::int64 samplesLength);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int maxBytes) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    juce::MemoryBlock header;
    std::unique_ptr<juce::InputStream> source;
    juce::int64 start, length, position = 0;
};
