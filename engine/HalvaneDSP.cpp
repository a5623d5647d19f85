// One sample passes the engine's stages in this order:
//   ParameterIntake  the five knobs' smoothed values
//   ModulationModel  drift, the coupled oscillator ring and the coils: each voice's delay, tap,
//                    fraction, tone pole and weight
//   InputStage       mono fold, feedback and saturation, pre-emphasis, compressor, line write
//   VoiceBank        each voice's read, tone pair, expander, de-emphasis, pan and sum
//   OutputCore       level, magnetic core, tone low-pass, dry/wet mix, and the feedback source
// A block runs in chunks of ChunkLayout::chunkLength samples, stage by stage over each chunk.
#include "engine/HalvaneDSP.h"

#include <algorithm>
#include <cmath>

void HalvaneDSP::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // The processor's features are read once per process (a static's first initialisation takes a
    // lock): here, never on the audio thread.
    maths = forcedMathsPath.has_value() ? halvane::vecmath::VectorMath::withPath (*forcedMathsPath)
                                        : halvane::vecmath::VectorMath::forThisMachine();
    line.prepare (sampleRate);
    parameters.prepare (sampleRate);
    modulationModel.prepare();
    input.prepare();
    voices.prepare();
    output.prepare();
}

void HalvaneDSP::setParameter (int index, float value)
{
    parameters.setParameter (index, value);
}

int HalvaneDSP::selectMode (float slotValue) noexcept
{
    const float nearest = std::nearbyint (slotValue); // the default rounding mode: halves to even
    if (!(nearest >= 1.0f))
        return 0; // also a value that is not a number
    return nearest >= 2.0f ? 2 : 1;
}

void HalvaneDSP::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0)
        return;

    const int mode = selectMode (parameters.slot (ParameterIntake::modeSlot));
    const ModeVoicing& voicing = modeVoicings[static_cast<size_t> (mode)];

    parameters.takeParameters();
    modulationModel.selectMode (voicing, mode);

    const auto k = BlockConstants::make (voicing, modeOutputGain[static_cast<size_t> (mode)], sampleRate);

    float* left = buffer.getWritePointer (0);
    float* right = channels == 2 ? buffer.getWritePointer (1) : nullptr;

    modulationModel.buildCouplingInverse (voicing, parameters.smoother (inductionIndex).getCurrentValue());

    for (int start = 0; start < numSamples; start += ChunkLayout::chunkLength)
        processChunk (voicing, k, left + start, right != nullptr ? right + start : nullptr,
                      std::min (ChunkLayout::chunkLength, numSamples - start));
}

void HalvaneDSP::processChunk (const ModeVoicing& voicing, const BlockConstants& k, float* left, float* right,
                               int length)
{
    ParameterIntake::KnobChunk knobs;
    parameters.readChunk (length, knobs);

    // The modulation never depends on the audio, so the whole chunk of it runs first.
    ModulationModel::VoicePlacement placement;
    const bool readsPrecedeWrites =
        modulationModel.advance (voicing, k, maths, knobs, length, line, placement);

    VoiceBank::Sums sums;
    OutputCore::Wet wet;
    const InputStage::Inputs inputs{left, right, knobs.flux.data(), output.feedback(), wet.feedback.data()};

    if (readsPrecedeWrites)
    {
        // No voice reads a sample the chunk itself writes, so each stage can run over the
        // whole chunk: the library calls of a stage are independent of one another and run
        // several lanes at a time.
        voices.run (voicing, k, maths, placement, line, 0, length, sums);
        output.run (k, maths, sums, knobs.flux.data(), 0, length, wet);
        input.run (voicing, k, maths, inputs, 0, length, line);
    }
    else
    {
        // Some voice reads a sample written earlier in this chunk (a delay of only a few
        // samples, at low sample rates): the stages run sample by sample in the frame's order.
        for (int i = 0; i < length; ++i)
        {
            input.run (voicing, k, maths, inputs, i, i + 1, line);
            voices.run (voicing, k, maths, placement, line, i, i + 1, sums);
            output.run (k, maths, sums, knobs.flux.data(), i, i + 1, wet);
        }
    }

    output.mix (maths, knobs.mix.data(), wet, left, right, length);
}
