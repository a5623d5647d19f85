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

#if defined(HALVANE_STAGE_COPY_AVX2)
    if (maths.path() == halvane::vecmath::VectorMath::Path::avx2)
    {
        processChunks<StageIsa::Avx2> (voicing, k, left, right, numSamples);
        return;
    }
#endif
    processChunks<StageIsa::Baseline> (voicing, k, left, right, numSamples);
}

template void HalvaneDSP::processChunks<StageIsa::Baseline> (const ModeVoicing&, const BlockConstants&,
                                                             float*, float*, int) noexcept;
