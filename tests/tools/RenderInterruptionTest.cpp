// halvane-render ended by a signal mid-render, as a closing terminal, Ctrl-C, `timeout` or a
// batch system ends it: the temporary file goes, an existing output stays as it was, and the
// status is the signal's own.

#include "ChildProgram.h"
#include "RenderCommand.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace
{
struct InterruptionCase
{
    const char* name;
    int signalNumber;
    bool outputExists;
};

/** Test names show the case's name rather than its bytes. */
void PrintTo (const InterruptionCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderInterruption : public RenderCommand, public ::testing::WithParamInterface<InterruptionCase>
{
protected:
    /** The hidden file the renderer writes beside the output, once it is there. */
    bool waitForTemporaryFile (ChildProgram& renderer) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (folder.getNumberOfChildFiles (juce::File::findFiles, ".out_temp*") > 0)
                return true;
            if (renderer.waitForExit (std::chrono::milliseconds (1)).has_value())
                return false;
        }
        return false;
    }
};

TEST_P (RenderInterruption, RemovesTheTemporaryFileAndKeepsAnExistingOutput)
{
    const auto& c = GetParam();
    // Five minutes at 8 kHz in blocks of one frame: seconds of work, interrupted within milliseconds.
    const auto input = makeInput ("in.wav", 1, 8000.0, 16, 8000 * 300);
    const auto output = file ("out.wav");
    const juce::String earlier = "an earlier render";
    if (c.outputExists)
    {
        ASSERT_TRUE (output.replaceWithText (earlier));
    }

    ChildProgram renderer ({HALVANE_RENDER_PATH, input.getFullPathName().toStdString(),
                            output.getFullPathName().toStdString(), "--block", "1"},
                           {}, false, true);
    ASSERT_TRUE (renderer.started());
    ASSERT_TRUE (waitForTemporaryFile (renderer)) << "the render ended before it could be interrupted";

    renderer.signal (c.signalNumber);
    const auto status = renderer.waitForExit (std::chrono::seconds (20));
    ASSERT_TRUE (status.has_value()) << "the render went on after the signal";
    EXPECT_EQ (*status, 128 + c.signalNumber);

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0)
        << "the temporary file was left";
    if (c.outputExists)
    {
        EXPECT_EQ (output.loadFileAsString(), earlier);
    }
    else
    {
        EXPECT_FALSE (output.exists());
    }
}

INSTANTIATE_TEST_SUITE_P (
    Signals, RenderInterruption,
    ::testing::Values (InterruptionCase{"Terminate", SIGTERM, true},
                       InterruptionCase{"Interrupt", SIGINT, true}, InterruptionCase{"HangUp", SIGHUP, true},
                       InterruptionCase{"TerminateWithoutAnEarlierOutput", SIGTERM, false}),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
