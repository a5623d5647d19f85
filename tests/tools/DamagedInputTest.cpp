// Damaged and unusual input files, opened as the renderer opens them and run through
// halvane-render as a user runs it: a header that promises more than the file holds gives the
// frames really there and one line saying so; a header whose sizes cannot be taken, or an
// encoding the renderer does not read, is refused in one line; nothing is left behind.

#include "AudioFileBytes.h"
#include "AudioFiles.h"
#include "InputAudioFile.h"
#include "RenderCommand.h"
#include "TimedChange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using Bytes = AudioFileBytes;
// The counts in the cases rest on this number and on the 4 bytes a frame takes in the files built
// without a format of their own. A cut 250 bytes into the samples leaves 250 / 4 = 62 whole
// frames, and one at 101 bytes leaves 25; the incomplete frame is dropped. Changing it means
// working out those cases and their messages again.
constexpr int framesWritten = 100;
// Negative, so it can't be mistaken for a real count; zero is taken, as a file with no frames
// still opens and renders.
constexpr juce::int64 refused = -1;

// One file and what must come of it. Both suites below run over the same cases, so a case has to
// hold for the reader opened in memory and for the whole program alike.
struct DamageCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // A plain function pointer, which lambdas without captures and template instances both convert
    // to. It may be called more than once for a test, so it must give the same bytes each time.
    juce::MemoryBlock (*make)();
    juce::int64 frames;   // the frames opened, or refused
    const char* expected; // in the refusal, or in the note of a file cut short; null for no note
};

/** Test names show the case's name rather than its bytes. */
void PrintTo (const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Changes only the stated size; the 400 bytes of samples stay. With 0x7ffffff0 the header promises
// 2147483632 / 4 = 536870908 frames, the number the refusal-free case expects in its note.
juce::MemoryBlock wavWithDataSize (juce::uint32 size)
{
    auto bytes = Bytes::wav (framesWritten);
    Bytes::putLittle32 (bytes, Bytes::wavDataSizeAt, size);
    return bytes;
}

// Changes the count alone and leaves the sound chunk's own size true, so the two disagree. AIFF
// numbers are big-endian, hence the other put function.
juce::MemoryBlock aiffWithFrameCount (juce::uint32 count)
{
    auto bytes = Bytes::aiff (framesWritten);
    Bytes::putBig32 (bytes, Bytes::aiffFrameCountAt, count);
    return bytes;
}

/** RF64 whose size chunk states a data size the framework's reader takes as negative, so that it
    would go by the data chunk's own size of 4 and read on into the samples, where these bytes
    look like a format chunk naming 300 channels. */
juce::MemoryBlock rf64WithAFormatChunkAmongTheSamples()
{
    // The data chunk's 32-bit size sits in the four bytes just before its samples. With that size
    // set to 4, a reader that trusts it looks for the next chunk at 84, which is where the false
    // one is put.
    constexpr size_t dataSizeAt = 76, samplesAt = 80;
    auto bytes = Bytes::rf64 (framesWritten, 0xff00000000000000);
    Bytes::putLittle32 (bytes, dataSizeAt, 4);
    // Laid out as a real format chunk of 16 bytes: encoding 1, then 0x2c, 1 for 0x012c = 300
    // channels, 0x80, 0xbb for 48000 Hz, and 8 bits at the end. If it were believed, the channel
    // count would change and the case would fail.
    const juce::uint8 format[] = {'f',  'm',  't', ' ', 16, 0, 0, 0, 1, 0, 0x2c, 1,
                                  0x80, 0xbb, 0,   0,   0,  0, 0, 0, 0, 0, 8,    0};
    // The 24 bytes overwrite samples near the start only, so the last frame keeps its own bytes
    // for the check that it isn't silent.
    bytes.copyFrom (format, samplesAt + 4, sizeof (format));
    return bytes;
}

/** Mono 16-bit float WAV whose bits field states another depth; past 64 bits the framework's
    reader goes by the bytes per second instead, which still say 16. */
template <juce::uint32 statedBits>
juce::MemoryBlock wavFloatWithBitsField()
{
    // The bits field ends the 16-byte format chunk: 12 bytes of RIFF header, 8 of chunk header and
    // 14 of earlier fields come before it.
    constexpr size_t bitsAt = 34;
    auto bytes = Bytes::wav (framesWritten, {1, 16, 3});
    // Low byte first, as WAV stores its numbers; 100 becomes 100, 0. Only this field changes, so
    // the bytes per second still describe 16 bits.
    bytes[bitsAt] = static_cast<char> (statedBits & 0xff);
    bytes[bitsAt + 1] = static_cast<char> (statedBits >> 8);
    return bytes;
}

// For the cases where it matters that the note is given, but not which numbers it names.
const char* const cutShort = "is cut short: its header promises";

// Each entry gives a name, the bytes, the frames expected and the text expected. The numbers in
// the messages follow from the cuts: a WAV cut at byte 30 has 12 + 8 bytes of headers before its
// format chunk's content, so 10 of the promised 16 bytes are left. The AIFF cut at 30 leaves 10 of
// 18 in the same way.
const DamageCase damageCases[] = {
    // Whole files: the reference the damaged ones are made from.
    {"WavWhole", [] { return Bytes::wav (framesWritten); }, framesWritten, nullptr},
    {"AiffWhole", [] { return Bytes::aiff (framesWritten); }, framesWritten, nullptr},
    {"AifcLittleEndianWhole",
     [] {
         // The braces give channels, bits, the WAV encoding number and the AIFC compression type.
         // The type "sowt" marks integer samples stored low byte first, against AIFF's usual
         // order.
         return Bytes::aiff (framesWritten, {2, 16, 1, "sowt"});
     },
     framesWritten, nullptr},
    {"AifcFloatWhole",
     [] {
         return Bytes::aiff (framesWritten, {1, 32, 1, "fl32"});
     },
     framesWritten, nullptr},
    {"WavFloatWhole",
     [] {
         // Encoding 3 is IEEE float in a WAV format chunk, where 1 is integer PCM.
         return Bytes::wav (framesWritten, {1, 32, 3});
     },
     framesWritten, nullptr},
    {"WavExtensibleFloatWhole",
     [] {
         // The null skips the AIFC compression type, which a WAV has no use for, to reach the flag
         // for the extensible form of the format chunk.
         return Bytes::wav (framesWritten, {2, 32, 3, nullptr, true});
     },
     framesWritten, nullptr},
    {"Rf64Whole", [] { return Bytes::rf64 (framesWritten, framesWritten * 4); }, framesWritten, nullptr},
    // Sizes and counts beyond the file's end: the frames really there.
    {"WavDataSizeBeyondTheEnd", [] { return wavWithDataSize (0x7ffffff0); }, framesWritten,
     "promises 536870908 frames, the file holds 100"},
    {"WavDataSizeAllOnes", [] { return wavWithDataSize (0xffffffff); }, framesWritten, cutShort},
    {"WavRiffSizeBeyondTheEnd",
     []
     {
         // Only the outer RIFF size is wrong here. The data chunk still states its true size, so
         // all the frames are expected and no note is due.
         auto bytes = Bytes::wav (framesWritten);
         Bytes::putLittle32 (bytes, Bytes::wavRiffSizeAt, 0xfffffff0);
         return bytes;
     },
     framesWritten, nullptr},
    {"Rf64DataSizeBeyondTheEnd", [] { return Bytes::rf64 (framesWritten, 0x7fffffffffffff00); },
     framesWritten, cutShort},
    // A size the framework's reader takes as negative, and so looks for chunks among the samples.
    {"Rf64DataSizeNegative", rf64WithAFormatChunkAmongTheSamples, framesWritten, cutShort},
    {"AiffFrameCountHuge", [] { return aiffWithFrameCount (0xffffffff); }, framesWritten,
     "promises 4294967295 frames, the file holds 100"},
    {"AiffSoundSizeBeyondTheEnd",
     []
     {
         // The sound chunk's size is too large but the frame count still says 100, and the file
         // holds those 100. Nothing promised is missing, so no note is expected.
         auto bytes = Bytes::aiff (framesWritten);
         Bytes::putBig32 (bytes, Bytes::aiffSoundSizeAt, 0x7ffffff0);
         return bytes;
     },
     framesWritten, nullptr},
    // Zero counts: nothing promised, nothing rendered.
    {"WavDataSizeZero", [] { return wavWithDataSize (0); }, 0, nullptr},
    {"AiffFrameCountZero", [] { return aiffWithFrameCount (0); }, 0, nullptr},
    // Cut inside a chunk.
    {"WavCutInsideTheSamples",
     [] { return Bytes::cut (Bytes::wav (framesWritten), Bytes::wavDataStart + 250); }, 62,
     "promises 100 frames, the file holds 62"},
    {"WavCutBeforeTheSamples",
     [] { return Bytes::cut (Bytes::wav (framesWritten), Bytes::wavDataStart - 2); }, 0, nullptr},
    {"AiffCutInsideTheSamples",
     [] { return Bytes::cut (Bytes::aiff (framesWritten), Bytes::aiffSoundStart + 101); }, 25,
     "promises 100 frames, the file holds 25"},
    {"WavCutInsideTheFormat", [] { return Bytes::cut (Bytes::wav (framesWritten), 30); }, refused,
     "has a damaged header: its \"fmt \" chunk promises 16 bytes where the file holds 10"},
    {"AiffCutInsideTheFormat", [] { return Bytes::cut (Bytes::aiff (framesWritten), 30); }, refused,
     "has a damaged header: its \"COMM\" chunk promises 18 bytes"},
    {"AiffSoundOffsetPastItsEnd",
     []
     {
         // The offset says how far into the sound chunk the samples begin. One past the chunk's
         // end leaves no place to read them from, so this is a refusal and not a file of zero
         // frames.
         auto bytes = Bytes::aiff (framesWritten);
         Bytes::putBig32 (bytes, Bytes::aiffSoundOffsetAt, 0x7fffffff);
         return bytes;
     },
     refused, "has a damaged header: its sound chunk"},
    {"WavFormatSizeHuge",
     []
     {
         auto bytes = Bytes::wav (framesWritten);
         Bytes::putLittle32 (bytes, Bytes::wavFormatSizeAt, 0x7fffffff);
         return bytes;
     },
     refused, "has a damaged header"},
    {"WavChunkBeforeTheSamplesBeyondTheEnd",
     [] { return Bytes::wav (framesWritten, {}, Bytes::chunk ("LIST", 0xfffffff0, 12)); }, refused,
     "has a damaged header: its \"LIST\" chunk promises 4294967280 bytes"},
    // A metadata chunk after the samples, cut short: the reader never sees it.
    {"WavSamplerChunkAfterTheSamplesBeyondTheEnd",
     [] { return Bytes::wav (framesWritten, {}, {}, Bytes::chunk ("smpl", 0xfffffff0, 40)); }, framesWritten,
     nullptr},
    {"WavCueChunkAfterTheSamplesBeyondTheEnd",
     [] { return Bytes::wav (framesWritten, {}, {}, Bytes::chunk ("cue ", 0x7ffffff0, 4)); }, framesWritten,
     nullptr},
    // Valid encodings the renderer does not read, named.
    {"Wav64BitFloat",
     [] {
         return Bytes::wav (framesWritten, {2, 64, 3});
     },
     refused, "64-bit float WAV is not supported; convert it to 32-bit float"},
    // Float at a depth the framework's reader leaves unwritten, or reads as integers.
    {"Wav8BitFloat",
     [] {
         return Bytes::wav (framesWritten, {1, 8, 3});
     },
     refused, "8-bit float WAV is not supported; convert it to 32-bit float"},
    {"Wav12BitFloat",
     [] {
         return Bytes::wav (framesWritten, {1, 12, 3});
     },
     refused, "12-bit float WAV is not supported; convert it to 32-bit float"},
    {"Wav16BitFloat",
     [] {
         return Bytes::wav (framesWritten, {2, 16, 3});
     },
     refused, "16-bit float WAV is not supported; convert it to 32-bit float"},
    {"Wav20BitFloat",
     [] {
         return Bytes::wav (framesWritten, {2, 20, 3});
     },
     refused, "20-bit float WAV is not supported; convert it to 32-bit float"},
    {"Wav24BitFloat",
     [] {
         return Bytes::wav (framesWritten, {2, 24, 3});
     },
     refused, "24-bit float WAV is not supported; convert it to 32-bit float"},
    {"Wav28BitFloat",
     [] {
         return Bytes::wav (framesWritten, {2, 28, 3});
     },
     refused, "28-bit float WAV is not supported; convert it to 32-bit float"},
    {"WavFloatBitsOverSixtyFour", wavFloatWithBitsField<100>, refused,
     "100-bit float WAV is not supported; convert it to 32-bit float"},
    {"WavExtensible16BitFloat",
     [] {
         return Bytes::wav (framesWritten, {2, 16, 3, nullptr, true});
     },
     refused, "16-bit float WAV is not supported; convert it to 32-bit float"},
    {"WavExtensible24BitFloat",
     [] {
         return Bytes::wav (framesWritten, {1, 24, 3, nullptr, true});
     },
     refused, "24-bit float WAV is not supported; convert it to 32-bit float"},
    {"WavExtensible64BitFloat",
     [] {
         return Bytes::wav (framesWritten, {2, 64, 3, nullptr, true});
     },
     refused, "64-bit float WAV is not supported; convert it to 32-bit float"},
    {"Aifc16BitFloat",
     [] {
         // The compression type says 32-bit float while the bits field says 16. The refusal has to
         // name the depth from the bits field.
         return Bytes::aiff (framesWritten, {2, 16, 1, "fl32"});
     },
     refused, "16-bit float AIFF is not supported; convert it to 32-bit float"},
    {"Aifc24BitFloat",
     [] {
         return Bytes::aiff (framesWritten, {1, 24, 1, "fl32"});
     },
     refused, "24-bit float AIFF is not supported; convert it to 32-bit float"},
    {"Aifc24BitFloatUpperCase",
     [] {
         // The same file as the case before but for the type's spelling, so capitals must not let
         // the odd depth through.
         return Bytes::aiff (framesWritten, {1, 24, 1, "FL32"});
     },
     refused, "24-bit float AIFF is not supported; convert it to 32-bit float"},
    {"Aifc64BitFloatNamedAsThirtyTwo",
     [] {
         // The type's name alone would pass as supported; the stated 64 bits must win, and appear
         // in the message.
         return Bytes::aiff (framesWritten, {1, 64, 1, "fl32"});
     },
     refused, "64-bit float AIFF is not supported; convert it to 32-bit float"},
    {"WavALaw",
     [] {
         return Bytes::wav (framesWritten, {1, 8, 6});
     },
     refused, "A-law WAV is not supported"},
    {"Wav12BitInteger",
     [] {
         return Bytes::wav (framesWritten, {1, 12, 1});
     },
     refused, "12-bit integer WAV is not supported"},
    {"Aifc64BitFloat",
     [] {
         return Bytes::aiff (framesWritten, {1, 64, 1, "fl64"});
     },
     refused, "64-bit float AIFF is not supported; convert it to 32-bit float"},
    {"AifcMuLaw",
     [] {
         // The expected text begins at the hyphen, so the test doesn't depend on how the message
         // writes the letter mu.
         return Bytes::aiff (framesWritten, {1, 8, 1, "ulaw"});
     },
     refused, "-law AIFF is not supported"},
    // More channels than the pedal has, refused before the framework names each of them.
    {"WavThreeHundredChannels",
     [] {
         // One byte a sample keeps the file small: 300 bytes a frame, 30000 for all the samples.
         return Bytes::wav (framesWritten, {300, 8, 1});
     },
     refused, "has 300 channels; only mono and stereo are supported"},
    // Not audio files at all.
    {"FourBytes", [] { return juce::MemoryBlock ("RIFF", 4); }, refused,
     "is not a WAV or AIFF file it can read"},
    {"RiffOfAnotherKind",
     []
     {
         // Bytes 8 to 11 name the kind of RIFF file. Everything else stays a valid WAV, so only
         // this name can be the reason for the refusal.
         auto bytes = Bytes::wav (framesWritten);
         bytes.copyFrom ("AVI ", 8, 4);
         return bytes;
     },
     refused, "is not a WAV or AIFF file it can read"},
};

// ---------------------------------------------------------------------------------------------
// Opened as the renderer opens them.

class OpeningDamagedInput : public ::testing::TestWithParam<DamageCase>
{
};

// Opens the bytes from memory, with no program run. A refused case ends after its message is
// checked; the others go on to the length, the note and the samples themselves.
TEST_P (OpeningDamagedInput, GivesTheFramesTheFileHoldsOrRefusesInOneLine)
{
    const auto& c = GetParam();
    // The stream below is told not to copy, so it reads from this block. Declared before the
    // input, the block is destroyed after it.
    const auto bytes = c.make();
    InputAudioFile input;
    const auto result = input.open (std::make_unique<juce::MemoryInputStream> (bytes, false), "input");

    if (c.frames == refused)
    {
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.expected)) << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsAnyOf ("\r\n"));
        return;
    }

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    auto& reader = input.reader();
    EXPECT_EQ (reader.lengthInSamples, c.frames);
    EXPECT_LE (reader.numChannels, InputAudioFile::maxChannels);
    const auto& note = input.shortfall();
    // A null text means that there must be no note at all, so a whole file reported as cut short
    // fails as surely as a short one passed over in silence.
    EXPECT_TRUE (c.expected == nullptr ? note.isEmpty() : note.contains (c.expected)) << note;

    // Every frame reads; the last one holds the file's own bytes, not the zeros past its end.
    juce::AudioBuffer<float> samples (static_cast<int> (reader.numChannels), static_cast<int> (c.frames) + 1);
    // The buffer has one frame more than is read, so that it isn't empty when a case expects zero
    // frames.
    ASSERT_TRUE (reader.read (&samples, 0, static_cast<int> (c.frames), 0, true, true));
    if (c.frames > 0)
    {
        // Works only while the builders write something other than zero to the first channel at
        // the last frame kept, which is frame 99 in a whole file, 61 or 24 in the cut ones.
        EXPECT_NE (samples.getSample (0, static_cast<int> (c.frames) - 1), 0.0f);
    }
}

// Guards the other direction: the checks made for damaged files must not change what a good one
// gives. Each file is read twice, by the framework's reader directly and through InputAudioFile,
// and the samples are compared bit for bit.
TEST (OpeningWholeInput, ReadsTheSameSamplesAsTheFrameworksReaderOnTheWholeFile)
{
    // The metadata chunks state their true sizes here. The odd one states 3 bytes and takes 4, as
    // RIFF pads chunks to an even length; without counting the padding, a reader would look for
    // the data chunk one byte too early.
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        {"WAV", Bytes::wav (framesWritten)},
        {"WAV with metadata after the samples",
         Bytes::wav (framesWritten, {}, {}, Bytes::chunk ("LIST", 8, 8))},
        {"WAV with metadata before the samples", Bytes::wav (framesWritten, {}, Bytes::chunk ("LIST", 8, 8))},
        {"WAV with an odd chunk before the samples",
         Bytes::wav (framesWritten, {}, Bytes::chunk ("junk", 3, 4))},
        {"RF64", Bytes::rf64 (framesWritten, framesWritten * 4)},
        {"AIFF", Bytes::aiff (framesWritten)},
        {"AIFC", Bytes::aiff (framesWritten, {2, 24, 1, "sowt"})},
        {"AIFC float", Bytes::aiff (framesWritten, {2, 32, 1, "fl32"})},
        {"WAV float", Bytes::wav (framesWritten, {2, 32, 3})},
        {"WAV extensible float", Bytes::wav (framesWritten, {2, 32, 3, nullptr, true})},
    };
    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE (name);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The reader takes ownership of its stream and moves its position, so the second open gets
        // a stream of its own over the same bytes.
        std::unique_ptr<juce::AudioFormatReader> whole (
            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
        ASSERT_NE (whole, nullptr);

        InputAudioFile input;
        ASSERT_TRUE (input.open (std::make_unique<juce::MemoryInputStream> (bytes, false), "input").wasOk());
        ASSERT_EQ (input.reader().lengthInSamples, whole->lengthInSamples);

        const int channels = static_cast<int> (whole->numChannels);
        // A new buffer's samples are unset until something is read into them, so both reads are
        // asserted before the comparison.
        juce::AudioBuffer<float> expected (channels, framesWritten), opened (channels, framesWritten);
        ASSERT_TRUE (whole->read (&expected, 0, framesWritten, 0, true, true));
        ASSERT_TRUE (input.reader().read (&opened, 0, framesWritten, 0, true, true));
        EXPECT_TRUE (AudioFiles::identical (expected, opened));
    }
}

// The generator gives each test its case's name in place of an index, so a failure names the file
// that caused it.
INSTANTIATE_TEST_SUITE_P (Headers, OpeningDamagedInput, ::testing::ValuesIn (damageCases),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// Run through halvane-render: the output holds the input's real length, or there is none.

class RenderingDamagedInput : public RenderCommand, public ::testing::WithParamInterface<DamageCase>
{
};

// Goes through real files and the program's exit status and messages. A file cut short still has
// to succeed, with status 0, its note printed and an output as long as the frames found; a refusal
// has to fail and leave no output.
TEST_P (RenderingDamagedInput, RendersTheFramesThereOrRefusesLeavingNothing)
{
    const auto& c = GetParam();
    const auto input = file ("in.wav");
    const auto output = file ("out.wav");
    // The name ends in .wav for the AIFF cases too, so these pass only if the kind of file is told
    // from its content.
    ASSERT_TRUE (input.replaceWithData (c.make().getData(), c.make().getSize()));

    const auto outcome = render ({input.getFullPathName(), output.getFullPathName()});
    const auto message = outcome.messages.trimEnd();
    // The pattern matches hidden names, such as the temporary file the renderer writes beside its
    // output. It is checked before the cases part, as neither a refusal nor a success may leave
    // one.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0)
        << "a scratch file was left";

    if (c.frames == refused)
    {
        EXPECT_NE (outcome.exitCode, 0);
        EXPECT_TRUE (message.startsWith ("halvane-render: input file ")) << message;
        EXPECT_TRUE (message.contains (c.expected)) << message;
        EXPECT_FALSE (message.containsAnyOf ("\r\n")) << message;
        EXPECT_FALSE (output.exists());
        return;
    }

    ASSERT_EQ (outcome.exitCode, 0) << message;
    // Reading the output back also covers the cases of zero frames: they must still give a valid
    // file, with no samples in it.
    const auto rendered = AudioFiles::read (output);
    ASSERT_TRUE (rendered.has_value());
    EXPECT_EQ (rendered->samples.getNumSamples(), c.frames);
    if (c.expected == nullptr)
    {
        EXPECT_TRUE (message.isEmpty()) << message;
    }
    else
    {
        EXPECT_TRUE (message.startsWith ("halvane-render: input file ")) << message;
        EXPECT_TRUE (message.contains (c.expected)) << message;
        EXPECT_FALSE (message.containsAnyOf ("\r\n")) << message;
    }
}

INSTANTIATE_TEST_SUITE_P (Headers, RenderingDamagedInput, ::testing::ValuesIn (damageCases),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
// ---------------------------------------------------------------------------------------------
// Timeline text: broken UTF-8 is refused before it becomes a string, which would read past its
// end; UTF-8 and UTF-16 with their byte order marks read as before.

struct TimelineTextCase
{
    const char* name;
    // Kept as bytes and not as a string, since several cases aren't valid text in any encoding.
    std::vector<juce::uint8> bytes;
    bool accepted;
};

/** Test names show the case's name rather than its bytes. */
void PrintTo (const TimelineTextCase& c, std::ostream* os)
{
    *os << c.name;
}

// Good for ASCII text only, as the high byte of each unit is always zero: "m" becomes 0x6d, 0x00.
std::vector<juce::uint8> utf16LittleEndian (const char* text)
{
    // The byte order mark 0xff, 0xfe announces UTF-16 with the low byte first.
    std::vector<juce::uint8> bytes{0xff, 0xfe};
    for (const auto* c = text; *c != 0; ++c)
        bytes.insert (bytes.end(), {static_cast<juce::uint8> (*c), 0});
    return bytes;
}

// Puts raw bytes, such as a mark or a broken sequence, before the text. The text ends at its first
// zero byte, which isn't added.
std::vector<juce::uint8> withText (std::vector<juce::uint8> bytes, const char* text)
{
    bytes.insert (bytes.end(), text, text + std::strlen (text));
    return bytes;
}

class TimelineText : public ::testing::TestWithParam<TimelineTextCase>
{
};

TEST_P (TimelineText, IsReadWhenWellFormedAndRefusedInOneLineWhenNot)
{
    const auto& c = GetParam();
    std::vector<TimedChange> changes;
    const auto result =
        TimedChange::readText (juce::MemoryBlock (c.bytes.data(), c.bytes.size()), "timeline", changes);

    if (c.accepted)
    {
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_EQ (changes.size(), 1u);
        EXPECT_EQ (changes[0].parameterId, "mix");
        // 0.5 has an exact float value, so comparing for equality is sound here.
        EXPECT_EQ (changes[0].plainValue, 0.5f);
    }
    else
    {
        // A successful result has an empty message, so this one comparison also fails when broken
        // text is accepted.
        EXPECT_EQ (result.getErrorMessage(), "timeline is not UTF-8 text");
    }
}

// The refused bytes each break one rule of UTF-8: 0xf3 must be followed by three continuation
// bytes, 0xe2 0x82 lacks its third byte, 0xc0 0xaf spells a slash in two bytes where one is
// enough, 0xed 0xa0 0x80 is the surrogate U+D800, and 0xf4 0x90 0x80 0x80 is U+110000, one past
// the last code point. The cut sequence stands after a "#", so broken bytes count even inside a
// comment.
INSTANTIATE_TEST_SUITE_P (
    Encodings, TimelineText,
    ::testing::Values (
        TimelineTextCase{"Utf8", withText ({}, "0 mix 0.5 # \xc2\xb5\n"), true},
        TimelineTextCase{"Utf8WithByteOrderMark", withText ({0xef, 0xbb, 0xbf}, "0 mix 0.5\n"), true},
        TimelineTextCase{"Utf16WithByteOrderMark", utf16LittleEndian ("0 mix 0.5\n"), true},
        TimelineTextCase{"LeadBytesWithoutContinuations",
                         withText ({0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0xf3, 0x3b, 0xf3}, "# \n"), false},
        TimelineTextCase{"SequenceCutAtTheEnd", withText ({}, "0 mix 0.5 # \xe2\x82"), false},
        TimelineTextCase{"OverlongSlash", withText ({0xc0, 0xaf}, "0 mix 0.5\n"), false},
        TimelineTextCase{"Surrogate", withText ({0xed, 0xa0, 0x80}, "0 mix 0.5\n"), false},
        TimelineTextCase{"PastTheLastCodePoint", withText ({0xf4, 0x90, 0x80, 0x80}, "0 mix 0.5\n"), false}),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (TimelineTextWithoutMoves, ReadsAsNoMovesUpToItsLastByte)
{
    // A byte order mark alone: the conversion to a string must stop at the text's end.
    const std::vector<juce::uint8> texts[] = {{}, {0xef, 0xbb, 0xbf}, {0xff, 0xfe}, {'#', ' ', 0xc2, 0xb5}};
    // Besides the marks alone, the texts include an empty one and a comment that ends in a
    // two-byte character with no newline after it. All are well formed, so the result must be
    // success with an empty list.
    for (const auto& text : texts)
    {
        std::vector<TimedChange> changes;
        const auto result =
            TimedChange::readText (juce::MemoryBlock (text.data(), text.size()), "timeline", changes);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (changes.empty());
    }
}

TEST_F (RenderCommand, RefusesATimelineOfBrokenTextInOneLineAndWritesNothing)
{
    // A good input of a tenth of a second, so the timeline is the only thing left to refuse.
    const auto input = makeInput ("in.wav", 1, 48000.0, 16, 4800);
    const auto timeline = file ("moves.txt");
    // The move before the "#" is valid by itself. The render must still not start with it, as the
    // bytes after it spoil the whole text.
    const juce::uint8 broken[] = {'0', ' ', 'm', 'i', 'x', ' ', '1', ' ', '#', 0xf3, 0xf3, 0xf3};
    ASSERT_TRUE (timeline.replaceWithData (broken, sizeof (broken)));

    const auto outcome = render ({input.getFullPathName(), file ("out.wav").getFullPathName(), "--timeline",
                                  timeline.getFullPathName()});
    const auto message = outcome.messages.trimEnd();
    EXPECT_NE (outcome.exitCode, 0);
    EXPECT_TRUE (message.startsWith ("halvane-render: timeline ")) << message;
    // The end of the message is matched and not the whole, because the path before the file's name
    // differs from run to run.
    EXPECT_TRUE (message.endsWith ("moves.txt\" is not UTF-8 text")) << message;
    EXPECT_FALSE (file ("out.wav").exists());
}
} // namespace
