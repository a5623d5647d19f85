#pragma once

#include "engine/PedalDSP.h"

#include <array>
#include <vector>

/** The voicing of one mode: how many voices sound, where they sit, and the coils that steer them. */
struct ModeVoicing
{
    int voiceCount;
    std::array<float, 6> baseDelayMs;
    std::array<float, 6> startPhase; // cycles
    std::array<float, 6> rateRatio;
    std::array<float, 6> pan; // -1 left, +1 right
    float coilTurns;
    float coilArea;
    float coilInductance;
    float coilResistance;
    float feedbackAmount;
    float toneCutoffHz;
    float couplingAmount;
    float driftDepth;
};

/** The electromagnetic chorus: up to six voices read one delay line at delays steered by a ring
    of coupled oscillators whose motion induces currents in coils. The voices pass a compander
    with emphasis filters, their sum a saturating core and a tone low-pass, and the result is
    mixed with the dry signal at equal power.

    Everything is single precision, evaluated in the order written, so the same input gives the
    same samples on every build. */
class HalvaneDSP : public PedalDSP
{
public:
    static constexpr int maxVoices = 6;

    using VoiceValues = std::array<float, maxVoices>;
    static constexpr int numParameters = 7;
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

    static const std::array<ModeVoicing, numModes> modeVoicings;
    static const std::array<float, numModes> modeOutputGain;

    HalvaneDSP() = default;

    void prepare (double newSampleRate) override;
    void setParameter (int index, float value) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** The mode a slot value selects: nearest integer (halves to even), held within 0..2. */
    static int selectMode (float slotValue) noexcept;

    /** The weight of voice k (0 = silent) for a voice count and an Induction value. */
    static float voiceWeight (int voice, float halfVoiceCount, float induction) noexcept;

    /** Catmull-Rom interpolation between y1 and y2 at frac in [0, 1). */
    static float interpolateCubic (float y0, float y1, float y2, float y3, float frac) noexcept;

    /** The Langevin function L(z) = coth z - 1/z, with its series near 0. */
    static float langevin (float z) noexcept;

    /** The magnetic core's output for a field (level x voice sum) and a softness: unity gain
        for small fields, approaching +-0.003 x softness when driven hard. */
    static float saturateCore (float field, float softness) noexcept;

private:
    friend class HalvaneDSPProbe;

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** A block runs in chunks of at most this many samples, stage by stage over the chunk. */
    static constexpr int chunkLength = 32;
    using ChunkValues = std::array<float, chunkLength>;
    /** One value per voice and sample, voice by voice, so that a stage's arithmetic for one voice
        runs over consecutive samples. */
    using VoiceChunk = std::array<ChunkValues, maxVoices>;

    /** Per-block quantities, computed once in process. */
    struct BlockConstants
    {
        float fs;
        float dt;
        float emphasisCoeff;
        float oneMinusEmphasis;
        float deemphasisDivisor;
        float envelopeCoeff;
        float bandLimitHz;
        float toneCoeff;
        float halfVoiceCount;
        float outputGainBase;
        float driftStepA;
        float driftStepB;
        VoiceValues panLeft;
        VoiceValues panRight;
        VoiceValues rateRatio;
    };

    /** Every per-sample quantity of one chunk, handed from stage to stage. Each value is computed
        by exactly the operations of the sample-by-sample chain; only when it is computed differs. */
    struct Chunk
    {
        int length = 0;
        const float* dryLeft = nullptr;
        const float* dryRight = nullptr;
        float feedbackAtStart = 0.0f;

        ChunkValues field, current, flux, induction, mix;
        ChunkValues driftSineA, driftSineB;
        ChunkValues rate, h, fieldSlope;
        VoiceChunk position, velocity, shapeRaw;
        VoiceChunk inducedVoltage, fieldFlux, currents, coilFluxes;

        std::array<std::array<bool, chunkLength>, maxVoices> sounding;
        VoiceChunk weights, delayMs, frac, poleExponents, poles;
        std::array<std::array<int, chunkLength>, maxVoices> tapIndex;

        VoiceChunk values, toneOut, expanderBase, expanderGains;
        VoiceChunk shaped, emphasisInput, deemphasised, lefts, rights, weightedOuts;
        ChunkValues sumLeft, sumRight, weightSum, weightSquareSum, wetSum;
        ChunkValues driveLeft, driveRight, tanhLeft, tanhRight, coreScales, wetAverages;
        ChunkValues coreOutLeft, coreOutRight;

        ChunkValues inputShaped, emphasised, compressorBase, compressorGains;
    };

    void takeParameters();
    BlockConstants makeBlockConstants (const ModeVoicing& voicing, int mode) const;
    void loadStartPhases (const ModeVoicing& voicing);
    void buildCouplingInverse (const ModeVoicing& voicing, float induction);

    void processChunk (const ModeVoicing& voicing, const BlockConstants& k, float* left, float* right,
                       int length);
    void readSmoothers();
    void advanceDrift (const ModeVoicing& voicing, const BlockConstants& k);
    void advanceOscillators (const ModeVoicing& voicing, const BlockConstants& k);
    void advanceCoils (const ModeVoicing& voicing, const BlockConstants& k);
    /** Works out each voice's read position and tone pole for the chunk; true when no voice reads
        a slot of the line that the chunk itself writes. */
    bool placeVoices (const ModeVoicing& voicing, const BlockConstants& k);
    void writeInputs (const ModeVoicing& voicing, const BlockConstants& k, int from, int to);
    void readVoices (const ModeVoicing& voicing, int from, int to);
    void filterVoices (const ModeVoicing& voicing, const BlockConstants& k, int from, int to);
    void finishVoices (const ModeVoicing& voicing, const BlockConstants& k, int from, int to);
    void runCores (const BlockConstants& k, int from, int to);
    void writeOutputs (float* left, float* right);
    void updateMixGains (float mix);

    double sampleRate = 44100.0;
    std::vector<float> delayLine;
    int delayLength = 0;
    int writeIndex = 0;
    VoiceValues oscPosition{};
    VoiceValues oscVelocity{};
    std::array<std::array<float, maxVoices>, maxVoices> couplingInverse{};
    int appliedMode = -1;
    float inputLowpass = 0.0f;
    float inputEnvelope = 0.0f;
    float wetAverage = 0.0f;
    VoiceValues toneStage1{};
    VoiceValues toneStage2{};
    VoiceValues voiceEnvelope{};
    VoiceValues deemphasisState{};
    float coreLeft = 0.0f;
    float coreRight = 0.0f;
    VoiceValues coilCurrent{};
    VoiceValues coilFlux{};
    float previousField = -1.0f;
    float driftPhaseA = 0.0f;
    float driftPhaseB = 0.3f;
    Smoother fieldSmoother;
    Smoother currentSmoother;
    Smoother fluxSmoother;
    Smoother inductionSmoother;
    Smoother mixSmoother;
    std::array<float, numParameters> parameterSlots{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f};
    bool snapPending = true;

    // Caches of values that only change with their inputs; recomputing them from the same
    // inputs gives the same bits, so they never change a sample.
    float cachedCurrent = -1.0f;
    float cachedRateBase = 0.0f;
    float cachedMix = -1.0f;
    float dryGain = 1.0f;
    float wetGain = 0.0f;

    Chunk chunk{};
};
