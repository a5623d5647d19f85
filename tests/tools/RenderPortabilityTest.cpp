// The renderer's sound depends on neither the C library's float functions nor the processor's
// instruction set: the engine computes its functions itself, the same floats on every path.

#include "AudioFiles.h"
#include "RenderCommand.h"

namespace
{
class RenderPortability : public RenderCommand
{
protected:
    // A second of Generator with every knob moving, at the start and through a timeline.
    juce::StringArray arguments (const juce::File& output)
    {
        const auto timeline = file ("timeline.txt");
        EXPECT_TRUE (timeline.replaceWithText ("0 field 0.9\n0.2 mix 0.3\n0.3 current 0.8\n0.4 flux 0.9\n"
                                               "0.5 induction 0.2\n0.6 mode dynamo\n0.8 mode generator\n"));
        return {input.getFullPathName(),
                output.getFullPathName(),
                "--mode",
                "generator",
                "--induction",
                "1",
                "--timeline",
                timeline.getFullPathName()};
    }

    bool sameSamples (const juce::File& a, const juce::File& b)
    {
        const auto first = AudioFiles::read (a), second = AudioFiles::read (b);
        return first.has_value() && second.has_value() &&
               AudioFiles::identical (first->samples, second->samples);
    }

    void SetUp() override
    {
        RenderCommand::SetUp();
        input = makeInput ("in.wav", 2, 48000.0, 24, 48000);
        ASSERT_EQ (render (arguments (file ("native.wav"))).exitCode, 0);
    }

    juce::File input;
};

TEST_F (RenderPortability, WrongFloatFunctionsInTheCLibraryChangeNoSample)
{
    const auto mark = file ("preloaded");
    juce::StringArray launcher{"env", "LD_PRELOAD=" HALVANE_WRONG_MATHS_LIBRARY};
    launcher.add ("HALVANE_WRONG_MATHS_MARK=" + mark.getFullPathName());
    const auto outcome = renderThrough (launcher, arguments (file ("wrong-maths.wav")));
    ASSERT_EQ (outcome.exitCode, 0) << outcome.messages;
    ASSERT_TRUE (mark.existsAsFile()) << "the wrong functions were not preloaded";
    EXPECT_TRUE (sameSamples (file ("native.wav"), file ("wrong-maths.wav")));
}

// An emulated processor of 2008, with SSE4.2 but no AVX, AVX2 or FMA: the engine takes its
// four-lane path with emulated fused multiply-adds.
TEST_F (RenderPortability, AProcessorWithoutAvxOrFmaGivesTheSameSamples)
{
    const auto outcome =
        renderThrough ({HALVANE_QEMU_PATH, "-cpu", "Nehalem"}, arguments (file ("nehalem.wav")));
    ASSERT_EQ (outcome.exitCode, 0) << outcome.messages;
    EXPECT_TRUE (sameSamples (file ("native.wav"), file ("nehalem.wav")));
}
} // namespace
