#pragma once

#include "InputAudioFile.h"
#include "ProgressBar.h"
#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>
#include <vector>

/** Runs one audio file through the whole pedal processor and writes the result as a 32-bit float
    WAV at the input's rate and channel count. The controls move on the frames the options name:
    processing blocks keep their grid from the first frame and are cut where a move lands. The
    output is written to a hidden sibling file and moved over the target only once it is complete,
    so a failed or interrupted run leaves no partial file and an existing output untouched. An
    input cut short renders the frames it holds, with a note on the notices' stream. */
class FileRenderer
{
public:
    FileRenderer (RenderOptions renderOptions, std::ostream& noticeStream);
    ~FileRenderer();

    /** Files at least this long show the progress bar; shorter ones finish before it would help. */
    static constexpr double progressFromSeconds = 10.0;

    /** Renders the file, drawing progress on the bar when one is given and the file is long;
        the error, if any, is one line fit for the terminal. */
    juce::Result run (ProgressBar* progress);

private:
    juce::Result openInput();
    juce::Result checkOutputLocation() const;
    juce::Result createProcessor();
    juce::Result applyPreset();
    juce::Result scheduleChanges();
    std::vector<TimedChange> fixedChanges() const;
    juce::Result schedule (const TimedChange& change);
    void applyChangesAt (juce::int64 frame, size_t& next);
    juce::int64 blockEnd (juce::int64 position, size_t next) const;
    juce::Result writeAndReplace (juce::TemporaryFile& temporary, ProgressBar* progress);
    juce::Result writeTemporary (const juce::File& file, ProgressBar* progress);
    juce::Result processInto (juce::AudioFormatWriter& writer, ProgressBar* progress);
    juce::Result verifyComplete (const juce::File& file) const;

    /** A parameter move on the frame that first hears it, ready to hand to the parameter. */
    struct ScheduledChange
    {
        juce::int64 frame;
        juce::RangedAudioParameter* parameter;
        float normalisedValue;
    };

    RenderOptions options;
    std::ostream& notices;
    std::vector<ScheduledChange> changes; // by frame; same-frame moves in the order given
    InputAudioFile input;
    juce::AudioFormatReader* reader = nullptr; // the input's, once it is open
    std::unique_ptr<juce::AudioProcessor> processor;
};
