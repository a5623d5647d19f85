#include "HeaderAndSamplesStream.h"

#include <algorithm>
#include <cstring>

HeaderAndSamplesStream::HeaderAndSamplesStream (juce::MemoryBlock headerBytes,
                                                std::unique_ptr<juce::InputStream> file,
                                                juce::int64 samplesStart, juce::int64 samplesLength)
    : header (std::move (headerBytes)), source (std::move (file)), start (samplesStart),
      length (std::max<juce::int64> (0, samplesLength))
{
}

juce::int64 HeaderAndSamplesStream::getTotalLength()
{
    return static_cast<juce::int64> (header.getSize()) + length;
}

bool HeaderAndSamplesStream::isExhausted()
{
    return position >= getTotalLength();
}

int HeaderAndSamplesStream::read (void* destination, int maxBytes)
{
    auto* out = static_cast<char*> (destination);
    int done = 0;
    const auto headerSize = static_cast<juce::int64> (header.getSize());

    if (position < headerSize && maxBytes > 0)
    {
        const auto count = static_cast<int> (std::min<juce::int64> (maxBytes, headerSize - position));
        std::memcpy (out, static_cast<const char*> (header.getData()) + position,
                     static_cast<size_t> (count));
        done += count;
        position += count;
    }

    const auto wanted = std::min<juce::int64> (maxBytes - done, getTotalLength() - position);
    if (wanted > 0 && source->setPosition (start + position - headerSize))
    {
        const auto got = source->read (out + done, static_cast<int> (wanted));
        if (got > 0)
        {
            done += got;
            position += got;
        }
    }

    return done;
}

juce::int64 HeaderAndSamplesStream::getPosition()
{
    return position;
}

bool HeaderAndSamplesStream::setPosition (juce::int64 newPosition)
{
    position = std::clamp<juce::int64> (newPosition, 0, getTotalLength());
    return true;
}
