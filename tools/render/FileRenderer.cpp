#include "FileRenderer.h"

#include "InterruptCleanup.h"
#include "PresetSource.h"
#include "processor/PedalPluginProcessor.h"

#include <algorithm>

namespace
{
constexpr int floatBits = 32;
} // namespace

FileRenderer::FileRenderer (RenderOptions renderOptions, std::ostream& noticeStream)
    : options (std::move (renderOptions)), notices (noticeStream)
{
}

FileRenderer::~FileRenderer() = default;

juce::Result FileRenderer::run (ProgressBar* progress)
{
    for (auto step : {&FileRenderer::openInput, &FileRenderer::createProcessor, &FileRenderer::applyPreset,
                      &FileRenderer::scheduleChanges})
        if (auto result = (this->*step)(); result.failed())
            return result;

    if (auto result = checkOutputLocation(); result.failed())
        return result;

    juce::TemporaryFile temporary (options.output, juce::TemporaryFile::useHiddenFile);
    InterruptCleanup::guard (temporary.getFile());
    const auto result = writeAndReplace (temporary, progress);
    // Removed before the guard is released, so that no moment leaves it unguarded.
    temporary.deleteTemporaryFile();
    InterruptCleanup::release();

    if (InterruptCleanup::stopRequested())
        InterruptCleanup::finishStop();
    return result;
}

juce::Result FileRenderer::writeAndReplace (juce::TemporaryFile& temporary, ProgressBar* progress)
{
    const bool isLong =
        static_cast<double> (reader->lengthInSamples) >= progressFromSeconds * reader->sampleRate;

    if (auto result = writeTemporary (temporary.getFile(), isLong ? progress : nullptr); result.failed())
        return result;

    if (auto result = verifyComplete (temporary.getFile()); result.failed())
        return result;

    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + options.output.getFullPathName().quoted());

    return juce::Result::ok();
}

juce::Result FileRenderer::openInput()
{
    const auto& file = options.input;
    const auto name = "input file " + file.getFullPathName().quoted();

    if (!file.exists())
        return juce::Result::fail (name + " does not exist");
    if (file.isDirectory())
        return juce::Result::fail ("input " + file.getFullPathName().quoted() +
                                   " is a folder, not an audio file");
    if (!file.hasReadAccess())
        return juce::Result::fail (name + " cannot be read");

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return juce::Result::fail (name + " cannot be read");

    if (auto result = input.open (std::move (stream), name); result.failed())
        return result;

    reader = &input.reader();
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return juce::Result::fail (name + " has " + juce::String (reader->numChannels) +
                                   " channels; only mono and stereo are supported");

    if (!(reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        return juce::Result::fail (name + " has no valid sample rate or length");

    if (input.shortfall().isNotEmpty())
        notices << "halvane-render: " << input.shortfall() << std::endl;

    return juce::Result::ok();
}

juce::Result FileRenderer::checkOutputLocation() const
{
    const auto& output = options.output;
    const auto folder = output.getParentDirectory();

    if (output.isDirectory())
        return juce::Result::fail ("output " + output.getFullPathName().quoted() + " is a folder");
    if (!folder.isDirectory())
        return juce::Result::fail ("cannot write " + output.getFullPathName().quoted() + ": folder " +
                                   folder.getFullPathName().quoted() + " does not exist");
    if (!folder.hasWriteAccess() || (output.exists() && !output.hasWriteAccess()))
        return juce::Result::fail ("cannot write " + output.getFullPathName().quoted() +
                                   ": permission denied");

    return juce::Result::ok();
}

juce::Result FileRenderer::createProcessor()
{
    processor.reset (createPluginFilter());

    const auto channels = juce::AudioChannelSet::canonicalChannelSet (static_cast<int> (reader->numChannels));
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (!processor->setBusesLayout (layout))
        return juce::Result::fail ("the pedal cannot process " + juce::String (reader->numChannels) +
                                   " channels");

    processor->setRateAndBufferSizeDetails (reader->sampleRate, options.blockSize);
    return juce::Result::ok();
}

juce::Result FileRenderer::applyPreset()
{
    // Before the moves are scheduled: the options' values at time 0 then override the preset's.
    if (options.preset.isEmpty())
        return juce::Result::ok();

    return PresetSource::apply (options.preset, *processor);
}

std::vector<TimedChange> FileRenderer::fixedChanges() const
{
    std::vector<TimedChange> fixed;
    const auto atStart = [&] (const juce::String& parameterId, float plainValue, const juce::String& option)
    {
        TimedChange change;
        change.parameterId = parameterId;
        change.plainValue = plainValue;
        change.source = option;
        fixed.push_back (change);
    };

    for (const auto& [parameterId, value] : options.knobValues)
        atStart (parameterId, value, "--" + parameterId);

    if (options.mode.has_value())
        atStart ("mode", static_cast<float> (*options.mode), "--mode");

    if (options.bypass)
    {
        const auto* pedal = dynamic_cast<PedalPluginProcessor*> (processor.get());
        atStart (pedal != nullptr ? pedal->definition.activeParameterId : juce::String(), 0.0f, "--bypass");
    }

    return fixed;
}

juce::Result FileRenderer::scheduleChanges()
{
    // Fixed options, then timeline lines, then --at options; the sort is stable, so moves on one
    // frame keep that order.
    const auto fixed = fixedChanges();
    const std::vector<TimedChange>* lists[] = {&fixed, &options.timelineChanges, &options.atChanges};
    for (const auto* list : lists)
        for (const auto& change : *list)
            if (auto result = schedule (change); result.failed())
                return result;

    std::stable_sort (changes.begin(), changes.end(),
                      [] (const ScheduledChange& a, const ScheduledChange& b) { return a.frame < b.frame; });
    return juce::Result::ok();
}

juce::Result FileRenderer::schedule (const TimedChange& change)
{
    auto* pedal = dynamic_cast<PedalPluginProcessor*> (processor.get());
    auto* parameter = pedal != nullptr ? pedal->apvts.getParameter (change.parameterId) : nullptr;

    if (parameter == nullptr)
        return juce::Result::fail (change.source + ": the pedal has no parameter \"" + change.parameterId +
                                   "\"");

    const auto frame = change.frameAt (reader->sampleRate);
    if (frame > static_cast<double> (reader->lengthInSamples))
        return juce::Result::fail (
            change.source + ": the time is past the end of the input, which lasts " +
            juce::String (static_cast<double> (reader->lengthInSamples) / reader->sampleRate, 3) + " s (" +
            juce::String (reader->lengthInSamples) + " frames)");

    changes.push_back (
        {static_cast<juce::int64> (frame), parameter, parameter->convertTo0to1 (change.plainValue)});
    return juce::Result::ok();
}

void FileRenderer::applyChangesAt (juce::int64 frame, size_t& next)
{
    // As a host's automation does: the parameter moves, then the block that starts here runs.
    for (; next < changes.size() && changes[next].frame == frame; ++next)
        changes[next].parameter->setValueNotifyingHost (changes[next].normalisedValue);
}

juce::int64 FileRenderer::blockEnd (juce::int64 position, size_t next) const
{
    const auto gridEnd = (position / options.blockSize + 1) * options.blockSize;
    auto end = std::min (gridEnd, reader->lengthInSamples);
    if (next < changes.size())
        end = std::min (end, changes[next].frame);
    return end;
}

juce::Result FileRenderer::writeTemporary (const juce::File& file, ProgressBar* progress)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return juce::Result::fail ("cannot write " + options.output.getFullPathName().quoted() + ": " +
                                   stream->getStatus().getErrorMessage());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), reader->sampleRate, reader->numChannels, floatBits, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("cannot write a float WAV at " + juce::String (reader->sampleRate) +
                                   " Hz");
    stream.release(); // the writer owns it now

    auto result = processInto (*writer, progress);
    if (result.wasOk() && !writer->flush())
        result = juce::Result::fail ("cannot write " + options.output.getFullPathName().quoted() +
                                     ": the disk refused the data");

    return result;
}

juce::Result FileRenderer::processInto (juce::AudioFormatWriter& writer, ProgressBar* progress)
{
    const int channels = static_cast<int> (reader->numChannels);
    const auto total = reader->lengthInSamples;
    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer midi;

    processor->prepareToPlay (reader->sampleRate, options.blockSize);

    size_t next = 0;
    for (juce::int64 position = 0; position < total;)
    {
        if (InterruptCleanup::stopRequested())
            return juce::Result::fail ("interrupted");

        applyChangesAt (position, next);
        const auto end = blockEnd (position, next);
        const auto frames = static_cast<int> (end - position);
        buffer.setSize (channels, frames, false, false, true);
        // Whatever a reader leaves unwritten is silence, never the previous block or stale memory.
        buffer.clear();

        if (!reader->read (&buffer, 0, frames, position, true, true))
            return juce::Result::fail ("input file " + options.input.getFullPathName().quoted() +
                                       " ends before its stated length");

        processor->processBlock (buffer, midi);

        if (!writer.writeFromAudioSampleBuffer (buffer, 0, frames))
            return juce::Result::fail ("cannot write " + options.output.getFullPathName().quoted() +
                                       ": the disk refused the data");

        if (progress != nullptr)
            progress->update (static_cast<double> (end) / static_cast<double> (total));
        position = end;
    }

    processor->releaseResources();

    if (progress != nullptr)
        progress->finish();

    return juce::Result::ok();
}

juce::Result FileRenderer::verifyComplete (const juce::File& file) const
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> written (
        wav.createReaderFor (file.createInputStream().release(), true));

    if (written == nullptr || written->lengthInSamples != reader->lengthInSamples ||
        written->numChannels != reader->numChannels)
        return juce::Result::fail ("cannot write " + options.output.getFullPathName().quoted() +
                                   ": the written file is incomplete");

    return juce::Result::ok();
}
