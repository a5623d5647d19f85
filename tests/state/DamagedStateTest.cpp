// Blocks damaged the way files and hosts damage them: cut short anywhere, or one byte changed
// anywhere. Each must restore without a crash and either set exactly the values its text names
// or be ignored as a whole.

#include "ProcessorFixture.h"
#include "StateBytes.h"

#include <regex>
#include <vector>

namespace
{
juce::MemoryBlock loadStateFile (const std::string& name)
{
    juce::MemoryBlock block;
    juce::File (HALVANE_TEST_DATA_DIR).getChildFile ("states").getChildFile (name).loadFileAsData (block);
    return block;
}

std::string bytesAsText (const juce::MemoryBlock& block)
{
    return {static_cast<const char*> (block.getData()), block.getSize()};
}

// The number a value's text starts with, read as a decimal the way any reader of numbers would
// (leading white space skipped, no number read as zero).
double decimalPrefix (const std::string& text)
{
    static const std::regex number{R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"};
    std::smatch match;
    return std::regex_search (text, match, number) ? std::stod (match.str()) : 0.0;
}

// The span of each parameter's entry in a saved text, and the value text it holds.
struct Entry
{
    size_t start = 0;
    size_t end = 0;
};
} // namespace

class DamagedState : public ProcessorFixture
{
protected:
    DamagedState() { setBefore(); }

    /** Sets the starting values again; they read back as the parameters snap them. */
    void setBefore()
    {
        before.applyTo (processor);
        snappedBefore = settings();
    }

    bool isUnchanged() const { return settings() == snappedBefore; }

    PedalSettings snappedBefore;

    /** The plain value a parameter holds once set to the given plain value. */
    float asStored (size_t parameterIndex, double value) const
    {
        const auto* parameter = processor.getParameters()[static_cast<int> (parameterIndex)];
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        return ranged->convertFrom0to1 (ranged->convertTo0to1 (static_cast<float> (value)));
    }

    float defaultOf (size_t parameterIndex) const
    {
        const auto* parameter = processor.getParameters()[static_cast<int> (parameterIndex)];
        return asStored (parameterIndex,
                         dynamic_cast<const juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (
                             parameter->getDefaultValue()));
    }
};

TEST_F (DamagedState, EveryPrefixOfAStateWithReferencesEntitiesAndMultiByteTextIsIgnoredUntilWhole)
{
    // The values are spelt with references, and an unknown attribute and entry hold entities and
    // characters of two, three and four bytes, so that cuts land inside each kind.
    const auto text = juce::String::fromUTF8 (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE note=\"caf\xc3\xa9 &amp; \xe2\x82\xac&#x1D11E;"
        "\xf0\x9d\x84\x9e\">"
        "<PARAM id=\"active\" value=\"&#48;\"/><PARAM id=\"current\" value=\"0&#x2e;75\"/>"
        "<PARAM id=\"field\" value=\"0.25\"/><PARAM id=\"flux\" value=\"&#x30;.1\"/>"
        "<PARAM id=\"induction\" value=\"0.9\"/><PARAM id=\"mix\" value=\"&#49;\"/>"
        "<PARAM id=\"mode\" value=\"2\"/><PARAM id=\"g\xc3\xbc\" value=\"&lt;&quot;\xe2\x82\xac&gt;\"/>"
        "</STATE>");
    const PedalSettings named{0.25f, 0.75f, 0.1f, 0.9f, 1.0f, 2.0f, 0.0f};
    const auto whole = StateBytes::wrap (text);
    const auto textBytes = whole.getSize() - 9;

    for (size_t size = 0; size < whole.getSize(); ++size)
    {
        restore (StateBytes::prefix (whole, size));
        // Only the final zero byte may go: the text is whole without it.
        ASSERT_EQ (isUnchanged(), size < 8 + textBytes) << "block cut to " << size << " bytes";
        setBefore();
    }

    for (std::uint32_t length = 1; length < textBytes; ++length)
    {
        auto block = whole;
        StateBytes::writeWord (block, 4, length);
        restore (block);
        ASSERT_TRUE (isUnchanged()) << "length field " << length;
    }

    restore (whole);
    expectSettings (settings(), named);
}

TEST_F (DamagedState, EverySingleByteChangeOfASavedStateSetsWhatItNamesOrIsIgnored)
{
    const auto original = loadStateFile ("v0.3.0-all-changed.state");
    ASSERT_GT (original.getSize(), 9u);
    const PedalSettings saved{0.25f, 0.75f, 0.1f, 0.9f, 1.0f, 2.0f, 0.0f};
    const auto savedValues = saved.inParameterOrder();
    const auto beforeValues = snappedBefore.inParameterOrder();

    std::vector<Entry> entries (static_cast<size_t> (PedalSettings::count()));
    const auto originalBytes = bytesAsText (original);
    for (size_t p = 0; p < entries.size(); ++p)
    {
        const auto start = originalBytes.find (
            "<PARAM id=\"" + PedalSettings::ids()[static_cast<int> (p)].toStdString() + "\"");
        ASSERT_NE (start, std::string::npos) << PedalSettings::ids()[static_cast<int> (p)];
        entries[p] = {start, originalBytes.find ("/>", start) + 2};
    }

    int ignoredCount = 0;
    int acceptedCount = 0;
    for (size_t at = 0; at < original.getSize(); ++at)
    {
        for (int value = 0; value < 256; ++value)
        {
            if (static_cast<char> (value) == original[at])
                continue;

            auto block = original;
            block[at] = static_cast<char> (value);
            restore (block);
            if (isUnchanged())
            {
                ++ignoredCount;
                continue;
            }
            ++acceptedCount;

            const auto changed = bytesAsText (block);
            const auto values = settings().inParameterOrder();
            for (size_t p = 0; p < entries.size(); ++p)
            {
                const auto where = "byte " + std::to_string (at) + " set to " + std::to_string (value) +
                                   ", parameter " + PedalSettings::ids()[static_cast<int> (p)].toStdString();
                if (at < entries[p].start || at >= entries[p].end)
                {
                    ASSERT_FLOAT_EQ (values[p], savedValues[p]) << where;
                    continue;
                }

                // The changed entry: its value as named, or none (the default), or no entry for
                // the parameter at all (it keeps its value).
                const auto valueStart = changed.find ("value=\"", entries[p].start);
                std::vector<float> allowed{savedValues[p], defaultOf (p), beforeValues[p]};
                if (valueStart < entries[p].end)
                {
                    const auto textStart = valueStart + 7;
                    const auto named = changed.substr (textStart, changed.find ('"', textStart) - textStart);
                    allowed.push_back (asStored (p, decimalPrefix (named)));
                }
                ASSERT_TRUE (std::any_of (allowed.begin(), allowed.end(),
                                          [&] (float v) { return juce::approximatelyEqual (v, values[p]); }))
                    << where << ": " << values[p];
            }
            setBefore();
        }
    }

    // Both outcomes occur: the table reaches the content, not only the framing.
    EXPECT_GT (ignoredCount, 0);
    EXPECT_GT (acceptedCount, 0);
}

// Inputs that once crashed, hung or misled the reader, kept as the fuzzers found or a report
// described them; the fuzzers start from them too.
TEST_F (DamagedState, EveryKeptDamagedStateIsIgnored)
{
    const auto folder = juce::File (HALVANE_TEST_DATA_DIR).getChildFile ("damaged-states");
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.state");
    ASSERT_FALSE (files.isEmpty()) << folder.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block)) << file.getFileName();
        restore (block);
        EXPECT_TRUE (isUnchanged()) << file.getFileName();
    }
}
