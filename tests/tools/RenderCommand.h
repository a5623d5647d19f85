#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

/** What one halvane-render run left behind: its exit status and everything it printed. */
struct RenderOutcome
{
    int exitCode = -1;
    juce::String messages;
};

/** A scratch folder for halvane-render's inputs and outputs, and the renderer run in it as its
    users run it. */
class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Strummed chords written as a WAV file in the folder. */
    juce::File makeInput (const juce::String& name, int channels, double rate, int bits, int frames) const;

    /** Runs the renderer; with a home folder given, as a user whose home that is. */
    static RenderOutcome render (const juce::StringArray& arguments, const juce::File& home = {});

    /** Runs the renderer through a launcher (env, an emulator) given as its command line. */
    static RenderOutcome renderThrough (const juce::StringArray& launcher,
                                        const juce::StringArray& arguments);

    juce::File folder{juce::File::createTempFile ("halvane-render-test")};
};
