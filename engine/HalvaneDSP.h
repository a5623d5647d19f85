#pragma once

#include "engine/BlockConstants.h"
#include "engine/DelayLine.h"
#include "engine/InputStage.h"
#include "engine/ModeVoicing.h"
#include "engine/ModulationModel.h"
#include "engine/OutputCore.h"
#include "engine/ParameterIntake.h"
#include "engine/PedalDSP.h"
#include "engine/StageIsa.h"
#include "engine/VoiceBank.h"
#include "engine/vecmath/VectorMath.h"

#include <array>
#include <optional>

/** The electromagnetic chorus: up to six voices read one delay line at delays steered by a ring
    of coupled oscillators whose motion induces currents in coils. The voices pass a compander
    with emphasis filters, their sum a saturating core and a tone low-pass, and the result is
    mixed with the dry signal at equal power.

    Everything is single precision, evaluated in the order written, with the engine's own float
    functions (vecmath/), so the same input gives the same samples on every x86-64 processor and
    operating system. */
class HalvaneDSP : public PedalDSP
{
public:
    static constexpr int maxVoices = ChunkLayout::maxVoices;
    static constexpr int numParameters = ParameterIntake::numParameters;
    static constexpr int numModes = 3;

    enum ParameterIndex
    {
        fieldIndex = 0,
        currentIndex,
        fluxIndex,
        inductionIndex,
        mixIndex,
        modeIndex,
        activeIndex
    };

    // clang-format off
    static constexpr std::array<ModeVoicing, numModes> modeVoicings{{
        // voices, base delays (ms), start phases (cycles), rate ratios, pans,
        // coil turns, area, inductance, resistance, feedback, tone corner (Hz), coupling, drift
        {2, {6.0f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.45f, 0.0f, 0.0f, 0.0f, 0.0f},
         {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {-0.85f, 0.85f, 0.0f, 0.0f, 0.0f, 0.0f},
         200.0f, 0.002f, 0.5f, 2.83f, 0.22f, 5500.0f, 0.30f, 0.0f}, // Coil
        {4, {7.0f, 7.0f, 10.5f, 10.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.25f, 0.75f, 0.0f, 0.0f},
         {1.0f, 1.0f, 1.07f, 1.07f, 0.0f, 0.0f}, {-0.95f, 0.95f, -0.45f, 0.45f, 0.0f, 0.0f},
         400.0f, 0.003f, 2.0f, 11.3f, 0.32f, 8000.0f, 0.40f, 0.0f}, // Dynamo
        {6, {7.0f, 7.0f, 10.5f, 10.5f, 14.0f, 14.0f}, {0.0f, 0.5f, 0.333f, 0.833f, 0.667f, 0.167f},
         {1.0f, 1.0f, 1.09f, 1.09f, 0.91f, 0.91f}, {-1.0f, 1.0f, -0.6f, 0.6f, -0.25f, 0.25f},
         600.0f, 0.0043f, 4.5f, 29.7f, 0.40f, 10500.0f, 0.45f, 1.0f}, // Generator
    }};
    // clang-format on
    static constexpr std::array<float, numModes> modeOutputGain{1.0f, 0.74f, 0.75f};

    HalvaneDSP() = default;

    void prepare (double newSampleRate) override;
    void setParameter (int index, float value) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** The mode a slot value selects: nearest integer (halves to even), held within 0..2. */
    static int selectMode (float slotValue) noexcept;

    /** The modulation's running state, read-only: oscillators, coupling, coils and the voices'
        delays. */
    const ModulationModel& modulation() const noexcept { return modulationModel; }

    /** From the next prepare on, the float functions run through `path` instead of the widest path
        the processor runs (tests and benchmarks compare the paths). */
    void forceMathsPath (halvane::vecmath::VectorMath::Path path) noexcept { forcedMathsPath = path; }

    /** The path the stages compute the float functions with, chosen at prepare. */
    halvane::vecmath::VectorMath::Path mathsPath() const noexcept { return maths.path(); }

private:
    /** The block's chunks through the stages compiled for one instruction set (StageIsa.h). */
    template <typename Isa>
    void processChunks (const ModeVoicing& voicing, const BlockConstants& k, float* left, float* right,
                        int numSamples) noexcept;
    template <typename Isa>
    void processChunk (const ModeVoicing& voicing, const BlockConstants& k,
                       const ParameterIntake::KnobChunk& knobs, const ParameterIntake::KnobChunk& nextKnobs,
                       int nextLength, float* left, float* right, int length) noexcept;

    double sampleRate = 44100.0;
    std::optional<halvane::vecmath::VectorMath::Path> forcedMathsPath;
    halvane::vecmath::VectorMath maths =
        halvane::vecmath::VectorMath::withPath (halvane::vecmath::VectorMath::Path::scalar);
    ParameterIntake parameters;
    ModulationModel modulationModel;
    DelayLine line;
    InputStage input;
    VoiceBank voices;
    OutputCore output;
};

static_assert (allVoiceCountsSupported (HalvaneDSP::modeVoicings),
               "the engine runs 2, 4 or 6 voices; a mode of any other count has no code to run it");

// The stages' code for each instruction set is compiled in a file of its own (HalvaneDSP.cpp for
// the baseline, HalvaneDSPAvx2.cpp for AVX2), and nowhere else.
template <typename Isa>
void HalvaneDSP::processChunks (const ModeVoicing& voicing, const BlockConstants& k, float* left,
                                float* right, int numSamples) noexcept
{
    // Each chunk's knobs are read before the chunk before it runs: its oscillators run alongside
    // that chunk's coils.
    std::array<ParameterIntake::KnobChunk, 2> knobs;
    size_t now = 0;
    int length = std::min (ChunkLayout::chunkLength, numSamples);
    parameters.readChunk (length, knobs[now]);
    modulationModel.startBlock<Isa> (voicing, k, maths, knobs[now], length);

    for (int start = 0; start < numSamples; start += ChunkLayout::chunkLength)
    {
        const int nextStart = start + ChunkLayout::chunkLength;
        const int nextLength =
            nextStart < numSamples ? std::min (ChunkLayout::chunkLength, numSamples - nextStart) : 0;
        if (nextLength > 0)
            parameters.readChunk (nextLength, knobs[1 - now]);

        processChunk<Isa> (voicing, k, knobs[now], knobs[1 - now], nextLength, left + start,
                           right != nullptr ? right + start : nullptr, length);
        now = 1 - now;
        length = nextLength;
    }
}

template <typename Isa>
void HalvaneDSP::processChunk (const ModeVoicing& voicing, const BlockConstants& k,
                               const ParameterIntake::KnobChunk& knobs,
                               const ParameterIntake::KnobChunk& nextKnobs, int nextLength, float* left,
                               float* right, int length) noexcept
{
    // The modulation never depends on the audio, so the whole chunk of it runs first.
    ModulationModel::VoicePlacement placement;
    const bool readsPrecedeWrites = modulationModel.advance<Isa> (voicing, k, maths, knobs, length, nextKnobs,
                                                                  nextLength, line, placement);

    VoiceBank::Sums sums;
    OutputCore::Wet wet;
    const InputStage::Inputs inputs{left, right, knobs.flux.data(), output.feedback(), wet.feedback.data()};

    if (readsPrecedeWrites)
    {
        // No voice reads a sample the chunk itself writes, so each stage can run over the
        // whole chunk: the library calls of a stage are independent of one another and run
        // several lanes at a time.
        voices.run<Isa> (voicing, k, maths, placement, line, 0, length, sums);
        OutputCore::Targets targets;
        output.drive<Isa> (k, maths, sums, knobs.flux.data(), 0, length, targets, wet);
        ChunkLayout::ChunkValues shaped, emphasised, compressorBase;
        InputStage::shape<Isa> (voicing, maths, inputs, 0, length, shaped);

        // The cores' low-passes and the input's filters do not depend on each other: one loop
        // runs their recurrences side by side. Where Mix stands still, each sample is mixed in
        // there too, in the time the recurrences' chains leave free (the input has been read).
        auto cores = output.cores();
        auto filters = input.filters();
        const auto runRecurrences = [&] (auto&& mixSample)
        {
            for (int i = 0; i < length; ++i)
            {
                OutputCore::stepCores (cores, targets, i, k.toneCoeff, wet);
                InputStage::stepFilters (filters, k, shaped, i, emphasised, compressorBase);
                mixSample (i);
            }
        };
        if (output.mixStandsStill (knobs.mix.data(), length))
        {
            const float dryGain = output.keptDryGain();
            const float wetGain = output.keptWetGain();
            if (right != nullptr)
                runRecurrences (
                    [&] (int i) {
                        OutputCore::mixStereoSample (dryGain, wetGain, cores.left, cores.right, left, right,
                                                     i);
                    });
            else
                runRecurrences (
                    [&] (int i)
                    { OutputCore::mixMonoSample (dryGain, wetGain, cores.left, cores.right, left, i); });
        }
        else
        {
            runRecurrences ([] (int) {});
            output.mix<Isa> (maths, knobs.mix.data(), wet, left, right, length);
        }
        output.keepCores (cores);
        input.keepFilters (filters);

        InputStage::write<Isa> (maths, emphasised, compressorBase, 0, length, line);
    }
    else
    {
        // Some voice reads a sample written earlier in this chunk (a delay of only a few
        // samples, at low sample rates): the stages run sample by sample in the frame's order.
        for (int i = 0; i < length; ++i)
        {
            input.run<Isa> (voicing, k, maths, inputs, i, i + 1, line);
            voices.run<Isa> (voicing, k, maths, placement, line, i, i + 1, sums);
            output.run<Isa> (k, maths, sums, knobs.flux.data(), i, i + 1, wet);
        }
        output.mix<Isa> (maths, knobs.mix.data(), wet, left, right, length);
    }
}

extern template void HalvaneDSP::processChunks<StageIsa::Baseline> (const ModeVoicing&, const BlockConstants&,
                                                                    float*, float*, int) noexcept;
#if defined(HALVANE_STAGE_COPY_AVX2)
extern template void HalvaneDSP::processChunks<StageIsa::Avx2> (const ModeVoicing&, const BlockConstants&,
                                                                float*, float*, int) noexcept;
#endif
