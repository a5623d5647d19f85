#include "RenderCommand.h"

#include "AudioFiles.h"

namespace
{
constexpr int renderTimeoutMs = 60000;
}

void RenderCommand::SetUp()
{
    ASSERT_TRUE (folder.createDirectory());
}

void RenderCommand::TearDown()
{
    folder.deleteRecursively();
}

juce::File RenderCommand::makeInput (const juce::String& name, int channels, double rate, int bits,
                                     int frames) const
{
    const auto input = file (name);
    EXPECT_TRUE (AudioFiles::writeWav (input, AudioFiles::music (channels, frames, rate), rate, bits));
    return input;
}

RenderOutcome RenderCommand::render (const juce::StringArray& arguments, const juce::File& home)
{
    juce::StringArray launcher;
    if (home != juce::File())
        launcher.addArray ({"env", "HOME=" + home.getFullPathName()});
    return renderThrough (launcher, arguments);
}

RenderOutcome RenderCommand::renderThrough (const juce::StringArray& launcher,
                                            const juce::StringArray& arguments)
{
    auto command = launcher;
    command.add (HALVANE_RENDER_PATH);
    command.addArray (arguments);

    juce::ChildProcess process;
    RenderOutcome outcome;
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return outcome;

    outcome.messages = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (renderTimeoutMs))
        outcome.exitCode = static_cast<int> (process.getExitCode());
    return outcome;
}
