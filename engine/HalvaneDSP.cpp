#include "engine/HalvaneDSP.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float quarterPi = 0.7853982f;
constexpr float halfPi = 1.5707964f;

constexpr double fieldRampSeconds = 0.04;
constexpr double currentRampSeconds = 0.15;
constexpr double fluxRampSeconds = 0.05;
constexpr double inductionRampSeconds = 0.08;
constexpr double mixRampSeconds = 0.03;

// 45 ms of line for the deepest voice and its sweep, plus a margin for the interpolator's taps.
constexpr double delayLineSeconds = 0.045;
constexpr int delayLineMarginSamples = 64;

constexpr float emphasisCornerRadians = 13194.689f; // 2 pi x 2100 Hz
constexpr float envelopeSeconds = 0.008f;
constexpr float bandLimitFraction = 0.45f;

constexpr float fieldScale = 1.5f;
constexpr float rateBase = 80.0f;
constexpr float rateMinimumHz = 0.1f;
constexpr float driftRateAHz = 0.037f;
constexpr float driftRateBHz = 0.053f;
constexpr float driftRateDepth = 0.12f;
constexpr float driftFieldDepth = 0.15f;

constexpr float shapeDrive = 0.9f;
constexpr float shapeNormaliser = 0.7163f; // tanh 0.9, so that a unit position gives a unit shape

constexpr float fluxToMilliseconds = 933.0f;
constexpr float minimumDelayMs = 1.0f;
constexpr float minimumDelaySamples = 4.0f;
constexpr float bucketStages = 256.0f;
constexpr float bucketCornerFactor = 0.42f;

constexpr float compressorFloor = 0.003f;
constexpr float compressorExponent = -0.25f;
constexpr float expanderFloor = 0.0015f;
constexpr float expanderExponent = 0.33333334f;

constexpr float outputGainScale = 1.4142f;
constexpr float saturationMagnetisation = 1710000.0f;
constexpr float coreScale = 1710000000.0f;
constexpr float langevinSeriesLimit = 0.02f;
constexpr float monoFold = 0.7071f;

void wrapPhase (float& phase, float step) noexcept
{
    phase += step;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

bool needsTanh (float z) noexcept
{
    return std::abs (z) >= langevinSeriesLimit;
}

/** L(z), given tanh |z| wherever needsTanh (z); below the series limit it is not read. */
float langevinGivenTanh (float z, float tanhOfMagnitude) noexcept
{
    if (!needsTanh (z))
        return z / 3.0f - z * z * z / 45.0f;

    const float value = 1.0f / tanhOfMagnitude - 1.0f / std::abs (z);
    return z < 0.0f ? -value : value;
}

/** The core's drive H / a for a field (H = field x 1000) and a softness a. */
float coreDrive (float field, float softness) noexcept
{
    return field * 1000.0f / softness;
}

/** Scales Ms L(H / a) back to unity small-signal gain. */
float coreOutputScale (float softness) noexcept
{
    return softness * 3.0f / coreScale;
}

/** Calls body with the voice count as a compile-time constant (2, 4 or 6), so that loops over the
    voices unroll and their running states stay in registers. */
template <typename Body>
void withVoiceCount (int voiceCount, Body&& body)
{
    switch (voiceCount)
    {
    case 2:
        body (std::integral_constant<size_t, 2>{});
        break;
    case 4:
        body (std::integral_constant<size_t, 4>{});
        break;
    default:
        body (std::integral_constant<size_t, HalvaneDSP::maxVoices>{});
        break;
    }
}

/** The first voices of a per-voice state, as a local copy. */
template <size_t voices>
std::array<float, voices> firstVoices (const HalvaneDSP::VoiceValues& state) noexcept
{
    std::array<float, voices> local;
    std::copy_n (state.begin(), voices, local.begin());
    return local;
}

template <size_t voices>
void storeFirstVoices (const std::array<float, voices>& local, HalvaneDSP::VoiceValues& state) noexcept
{
    std::copy_n (local.begin(), voices, state.begin());
}

/** One step of semi-implicit Euler on a coupled ring of a fixed number of oscillators, so that
    the whole step stays in registers. */
template <size_t voices>
void stepRing (
    const std::array<std::array<float, HalvaneDSP::maxVoices>, HalvaneDSP::maxVoices>& couplingInverse,
    const HalvaneDSP::VoiceValues& rateRatio, float step, HalvaneDSP::VoiceValues& position,
    HalvaneDSP::VoiceValues& velocity) noexcept
{
    std::array<float, voices> u;
    for (size_t r = 0; r < voices; ++r)
    {
        float sum = 0.0f;
        for (size_t l = 0; l < voices; ++l)
            sum += couplingInverse[r][l] * position[l];
        u[r] = sum;
    }

    for (size_t v = 0; v < voices; ++v)
        velocity[v] -= step * rateRatio[v] * u[v];
    for (size_t v = 0; v < voices; ++v)
        position[v] += step * rateRatio[v] * velocity[v];
}

int wrapTap (int index, int length) noexcept
{
    if (index < 0)
        return index + length;
    if (index >= length)
        return index - length;
    return index;
}
} // namespace

const std::array<ModeVoicing, HalvaneDSP::numModes> HalvaneDSP::modeVoicings{{
    // Coil
    {2,
     {6.0f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     {0.0f, 0.45f, 0.0f, 0.0f, 0.0f, 0.0f},
     {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     {-0.85f, 0.85f, 0.0f, 0.0f, 0.0f, 0.0f},
     200.0f,
     0.002f,
     0.5f,
     2.83f,
     0.22f,
     5500.0f,
     0.30f,
     0.0f},
    // Dynamo
    {4,
     {7.0f, 7.0f, 10.5f, 10.5f, 0.0f, 0.0f},
     {0.0f, 0.5f, 0.25f, 0.75f, 0.0f, 0.0f},
     {1.0f, 1.0f, 1.07f, 1.07f, 0.0f, 0.0f},
     {-0.95f, 0.95f, -0.45f, 0.45f, 0.0f, 0.0f},
     400.0f,
     0.003f,
     2.0f,
     11.3f,
     0.32f,
     8000.0f,
     0.40f,
     0.0f},
    // Generator
    {6,
     {7.0f, 7.0f, 10.5f, 10.5f, 14.0f, 14.0f},
     {0.0f, 0.5f, 0.333f, 0.833f, 0.667f, 0.167f},
     {1.0f, 1.0f, 1.09f, 1.09f, 0.91f, 0.91f},
     {-1.0f, 1.0f, -0.6f, 0.6f, -0.25f, 0.25f},
     600.0f,
     0.0043f,
     4.5f,
     29.7f,
     0.40f,
     10500.0f,
     0.45f,
     1.0f},
}};

const std::array<float, HalvaneDSP::numModes> HalvaneDSP::modeOutputGain{1.0f, 0.74f, 0.75f};

void HalvaneDSP::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    delayLength = delayLineMarginSamples - static_cast<int> (sampleRate * -delayLineSeconds);
    delayLine.assign (static_cast<size_t> (delayLength), 0.0f);
    writeIndex = 0;

    toneStage1.fill (0.0f);
    toneStage2.fill (0.0f);
    voiceEnvelope.fill (0.0f);
    deemphasisState.fill (0.0f);
    coilCurrent.fill (0.0f);
    coilFlux.fill (0.0f);
    inputLowpass = 0.0f;
    inputEnvelope = 0.0f;
    wetAverage = 0.0f;
    coreLeft = 0.0f;
    coreRight = 0.0f;

    previousField = -1.0f;
    driftPhaseA = 0.0f;
    driftPhaseB = 0.3f;
    appliedMode = -1;

    fieldSmoother.reset (sampleRate, fieldRampSeconds);
    currentSmoother.reset (sampleRate, currentRampSeconds);
    fluxSmoother.reset (sampleRate, fluxRampSeconds);
    inductionSmoother.reset (sampleRate, inductionRampSeconds);
    mixSmoother.reset (sampleRate, mixRampSeconds);

    snapPending = true;
}

void HalvaneDSP::setParameter (int index, float value)
{
    if (static_cast<unsigned int> (index) < static_cast<unsigned int> (numParameters))
        parameterSlots[static_cast<size_t> (index)] = value;
}

int HalvaneDSP::selectMode (float slotValue) noexcept
{
    const float nearest = std::nearbyint (slotValue); // the default rounding mode: halves to even
    if (!(nearest >= 1.0f))
        return 0; // also a value that is not a number
    return nearest >= 2.0f ? 2 : 1;
}

float HalvaneDSP::voiceWeight (int voice, float halfVoiceCount, float induction) noexcept
{
    if (voice < 2)
        return 1.0f;

    const float t = halfVoiceCount * induction - static_cast<float> ((voice / 2) - 1);
    if (t < 0.0f)
        return 0.0f;
    return std::min (1.0f, t);
}

float HalvaneDSP::interpolateCubic (float y0, float y1, float y2, float y3, float frac) noexcept
{
    const float c1 = (y2 - y0) * 0.5f;
    const float c2 = y0 - y1 * 2.5f + y2 * 2.0f - y3 * 0.5f;
    const float c3 = (y1 - y2) * 1.5f + (y3 - y0) * 0.5f;
    return ((c3 * frac + c2) * frac + c1) * frac + y1;
}

float HalvaneDSP::langevin (float z) noexcept
{
    return langevinGivenTanh (z, needsTanh (z) ? std::tanh (std::abs (z)) : 0.0f);
}

void HalvaneDSP::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0)
        return;

    const int mode = selectMode (parameterSlots[modeIndex]);
    const ModeVoicing& voicing = modeVoicings[static_cast<size_t> (mode)];

    takeParameters();

    if (mode != appliedMode)
    {
        loadStartPhases (voicing);
        appliedMode = mode;
    }

    const BlockConstants k = makeBlockConstants (voicing, mode);

    float* left = buffer.getWritePointer (0);
    float* right = channels == 2 ? buffer.getWritePointer (1) : nullptr;

    buildCouplingInverse (voicing, inductionSmoother.getCurrentValue());

    for (int start = 0; start < numSamples; start += chunkLength)
        processChunk (voicing, k, left + start, right != nullptr ? right + start : nullptr,
                      std::min (chunkLength, numSamples - start));
}

void HalvaneDSP::processChunk (const ModeVoicing& voicing, const BlockConstants& k, float* left, float* right,
                               int length)
{
    chunk.length = length;
    chunk.dryLeft = left;
    chunk.dryRight = right;
    chunk.feedbackAtStart = wetAverage;

    // The modulation never depends on the audio, so the whole chunk of it runs first.
    readSmoothers();
    advanceDrift (voicing, k);
    advanceOscillators (voicing, k);
    advanceCoils (voicing, k);
    const bool readsPrecedeWrites = placeVoices (voicing, k);

    if (readsPrecedeWrites)
    {
        // No voice reads a sample the chunk itself writes, so each stage can run over the
        // whole chunk: the library calls of a stage are independent of one another.
        readVoices (voicing, 0, length);
        filterVoices (voicing, k, 0, length);
        finishVoices (voicing, k, 0, length);
        runCores (k, 0, length);
        writeInputs (voicing, k, 0, length);
    }
    else
    {
        // Some voice reads a sample written earlier in this chunk (a delay of only a few
        // samples, at low sample rates): the stages run sample by sample in the frame's order.
        for (int i = 0; i < length; ++i)
        {
            writeInputs (voicing, k, i, i + 1);
            readVoices (voicing, i, i + 1);
            filterVoices (voicing, k, i, i + 1);
            finishVoices (voicing, k, i, i + 1);
            runCores (k, i, i + 1);
        }
    }

    writeOutputs (left, right);
}

void HalvaneDSP::takeParameters()
{
    Smoother* smoothers[] = {&fieldSmoother, &currentSmoother, &fluxSmoother, &inductionSmoother,
                             &mixSmoother};

    for (size_t i = 0; i < std::size (smoothers); ++i)
    {
        if (snapPending)
            smoothers[i]->setCurrentAndTargetValue (parameterSlots[i]);
        else
            smoothers[i]->setTargetValue (parameterSlots[i]);
    }

    snapPending = false;
}

HalvaneDSP::BlockConstants HalvaneDSP::makeBlockConstants (const ModeVoicing& voicing, int mode) const
{
    BlockConstants k{};
    k.fs = static_cast<float> (sampleRate);
    k.dt = 1.0f / k.fs;
    k.emphasisCoeff = 1.0f - std::exp (-emphasisCornerRadians / k.fs);
    k.oneMinusEmphasis = 1.0f - k.emphasisCoeff;
    k.deemphasisDivisor = 1.0f - k.emphasisCoeff / 3.0f;
    k.envelopeCoeff = 1.0f - std::exp (-1.0f / (k.fs * envelopeSeconds));
    k.bandLimitHz = bandLimitFraction * k.fs;
    k.toneCoeff = 1.0f - std::exp (std::min (k.bandLimitHz, voicing.toneCutoffHz) * -twoPi / k.fs);
    k.halfVoiceCount = static_cast<float> (voicing.voiceCount) * 0.5f;
    k.outputGainBase = modeOutputGain[static_cast<size_t> (mode)] * outputGainScale;
    k.driftStepA = driftRateAHz / k.fs;
    k.driftStepB = driftRateBHz / k.fs;

    // The pan positions are fixed per mode, so their gains are too.
    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
    {
        const float theta = (voicing.pan[v] + 1.0f) * quarterPi;
        k.panLeft[v] = std::cos (theta);
        k.panRight[v] = std::sin (theta);
        k.rateRatio[v] = voicing.rateRatio[v];
    }

    return k;
}

void HalvaneDSP::loadStartPhases (const ModeVoicing& voicing)
{
    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
    {
        oscPosition[v] = std::sin (voicing.startPhase[v] * twoPi);
        oscVelocity[v] = std::cos (voicing.startPhase[v] * twoPi);
    }
}

void HalvaneDSP::buildCouplingInverse (const ModeVoicing& voicing, float induction)
{
    const int n = voicing.voiceCount;
    const float v = induction * voicing.couplingAmount;

    // [C | I], with C the ring's coupling matrix.
    float m[maxVoices][2 * maxVoices] = {};
    for (int r = 0; r < n; ++r)
    {
        m[r][r] = 1.0f;
        m[r][n + r] = 1.0f;
    }

    if (n == 2)
    {
        // Two oscillators are each other's only neighbour, counted once.
        m[0][1] = v;
        m[1][0] = v;
    }
    else
    {
        for (int r = 0; r < n; ++r)
        {
            m[r][(r + 1) % n] += v;
            m[r][(r - 1 + n) % n] += v;
        }
    }

    // Gauss-Jordan with partial pivoting. C is strictly diagonally dominant, so no pivot is zero.
    const int width = 2 * n;
    for (int j = 0; j < n; ++j)
    {
        int pivot = j;
        for (int r = j + 1; r < n; ++r)
            if (std::abs (m[r][j]) > std::abs (m[pivot][j]))
                pivot = r;

        if (pivot != j)
            for (int col = 0; col < width; ++col)
                std::swap (m[j][col], m[pivot][col]);

        const float divisor = m[j][j];
        for (int col = 0; col < width; ++col)
            m[j][col] = m[j][col] / divisor;

        for (int r = 0; r < n; ++r)
        {
            if (r == j)
                continue;

            const float factor = m[r][j];
            for (int col = 0; col < width; ++col)
                m[r][col] = m[r][col] - factor * m[j][col];
        }
    }

    for (int r = 0; r < n; ++r)
        for (int col = 0; col < n; ++col)
            couplingInverse[static_cast<size_t> (r)][static_cast<size_t> (col)] = m[r][n + col];
}

void HalvaneDSP::readSmoothers()
{
    const auto read = [length = chunk.length] (Smoother& smoother, ChunkValues& values)
    {
        // A smoother that has reached its target returns the target from then on.
        if (!smoother.isSmoothing())
        {
            std::fill_n (values.begin(), length, smoother.getTargetValue());
            return;
        }

        for (int i = 0; i < length; ++i)
            values[static_cast<size_t> (i)] = smoother.getNextValue();
    };

    read (fieldSmoother, chunk.field);
    read (currentSmoother, chunk.current);
    read (fluxSmoother, chunk.flux);
    read (inductionSmoother, chunk.induction);
    read (mixSmoother, chunk.mix);
}

void HalvaneDSP::advanceDrift (const ModeVoicing& voicing, const BlockConstants& k)
{
    if (!(voicing.driftDepth > 0.0f))
        return;

    for (int i = 0; i < chunk.length; ++i)
    {
        wrapPhase (driftPhaseA, k.driftStepA);
        wrapPhase (driftPhaseB, k.driftStepB);
        chunk.driftSineA[i] = driftPhaseA;
        chunk.driftSineB[i] = driftPhaseB;
    }

    for (int i = 0; i < chunk.length; ++i)
    {
        chunk.driftSineA[i] = std::sin (chunk.driftSineA[i] * twoPi);
        chunk.driftSineB[i] = std::sin (chunk.driftSineB[i] * twoPi);
    }
}

void HalvaneDSP::advanceOscillators (const ModeVoicing& voicing, const BlockConstants& k)
{
    const size_t n = static_cast<size_t> (voicing.voiceCount);
    VoiceValues position = oscPosition;
    VoiceValues velocity = oscVelocity;

    for (int i = 0; i < chunk.length; ++i)
    {
        if (chunk.current[i] != cachedCurrent)
        {
            cachedCurrent = chunk.current[i];
            cachedRateBase = std::pow (rateBase, cachedCurrent);
        }

        float rate = cachedRateBase * rateMinimumHz;
        float h = chunk.field[i] * fieldScale;

        if (voicing.driftDepth > 0.0f)
        {
            const float w = (chunk.driftSineA[i] + chunk.driftSineB[i]) * 0.5f;
            rate = (voicing.driftDepth * driftRateDepth * w + 1.0f) * rate;
            h = (voicing.driftDepth * driftFieldDepth * w + 1.0f) * h;
        }

        const float previous = previousField < 0.0f ? h : previousField;
        chunk.fieldSlope[i] = (h - previous) / k.dt;
        previousField = h;
        chunk.rate[i] = rate;
        chunk.h[i] = h;

        withVoiceCount (voicing.voiceCount,
                        [&] (auto voices)
                        {
                            stepRing<decltype (voices)::value> (couplingInverse, k.rateRatio,
                                                                k.dt * twoPi * rate, position, velocity);
                        });

        for (size_t v = 0; v < n; ++v)
        {
            chunk.position[v][i] = position[v];
            chunk.velocity[v][i] = velocity[v];
        }
    }

    oscPosition = position;
    oscVelocity = velocity;

    for (size_t v = 0; v < n; ++v)
        for (int i = 0; i < chunk.length; ++i)
            chunk.shapeRaw[v][i] = std::tanh (shapeDrive * chunk.position[v][i]);
}

void HalvaneDSP::advanceCoils (const ModeVoicing& voicing, const BlockConstants& k)
{
    // Each coil sees a soft-clipped copy of its oscillator; its current opposes the flux change.
    const float turns = voicing.coilTurns;
    const float area = voicing.coilArea;
    const float inductance = voicing.coilInductance;
    const float resistance = voicing.coilResistance;
    const size_t n = static_cast<size_t> (voicing.voiceCount);
    const int length = chunk.length;

    for (size_t v = 0; v < n; ++v)
    {
        const float ratio = k.rateRatio[v];
        for (int i = 0; i < length; ++i)
        {
            const float shapeRaw = chunk.shapeRaw[v][i];
            const float h = chunk.h[i];
            const float shape = shapeRaw / shapeNormaliser;
            chunk.fieldFlux[v][i] = area * h * shape;
            const float shapeChange = twoPi * chunk.rate[i] * ratio * chunk.velocity[v][i];
            const float fluxChange =
                shapeChange * ((1.0f - shapeRaw * shapeRaw) * shapeDrive / shapeNormaliser * h) +
                shape * chunk.fieldSlope[i];
            chunk.inducedVoltage[v][i] = fluxChange * (-turns * area);
        }
    }

    const float dt = k.dt;
    withVoiceCount (voicing.voiceCount,
                    [&] (auto voices)
                    {
                        constexpr size_t count = decltype (voices)::value;
                        auto current = firstVoices<count> (coilCurrent);
                        for (int i = 0; i < length; ++i)
                        {
                            for (size_t v = 0; v < count; ++v)
                            {
                                current[v] =
                                    current[v] +
                                    (chunk.inducedVoltage[v][i] - current[v] * resistance) * dt / inductance;
                                chunk.currents[v][i] = current[v];
                            }
                        }
                        storeFirstVoices (current, coilCurrent);
                    });

    for (size_t v = 0; v < n; ++v)
    {
        for (int i = 0; i < length; ++i)
            chunk.coilFluxes[v][i] = chunk.currents[v][i] * inductance / turns + chunk.fieldFlux[v][i];
        coilFlux[v] = chunk.coilFluxes[v][length - 1];
    }
}

bool HalvaneDSP::placeVoices (const ModeVoicing& voicing, const BlockConstants& k)
{
    // Where each sounding voice reads the line, and the pole of its bucket-brigade band limit.
    // The chunk's own samples go to the slots from writeIndex on; a read that touches none of
    // them sees the same line whether it runs before or after the chunk's writes.
    const size_t n = static_cast<size_t> (voicing.voiceCount);
    const int length = chunk.length;
    const float lineLength = static_cast<float> (delayLength);
    bool readsPrecedeWrites = true;

    for (size_t v = 0; v < n; ++v)
    {
        const float baseDelayMs = voicing.baseDelayMs[v];
        for (int i = 0; i < length; ++i)
        {
            const float ms =
                std::max (minimumDelayMs, chunk.coilFluxes[v][i] * fluxToMilliseconds + baseDelayMs);
            chunk.delayMs[v][i] = ms;
            const float corner =
                std::min (k.bandLimitHz, bucketStages / ((ms + ms) * 0.001f) * bucketCornerFactor);
            chunk.poleExponents[v][i] = corner * -twoPi / k.fs;
        }

        for (int i = 0; i < length; ++i)
        {
            const float weight = voiceWeight (static_cast<int> (v), k.halfVoiceCount, chunk.induction[i]);
            const bool sounding = weight > 0.0f;
            chunk.sounding[v][i] = sounding;
            chunk.weights[v][i] = sounding ? weight : 0.0f;
            if (!sounding)
                continue;

            int readIndex = writeIndex + i + 1; // the slot after this sample's write
            if (readIndex >= delayLength)
                readIndex -= delayLength;
            const float delaySamples = std::max (minimumDelaySamples, chunk.delayMs[v][i] * 0.001f * k.fs);
            float position = static_cast<float> (readIndex) - delaySamples;
            while (position < 0.0f)
                position += lineLength;
            const int i0 = static_cast<int> (position);
            chunk.tapIndex[v][i] = i0;
            chunk.frac[v][i] = position - static_cast<float> (i0);

            int firstTapFromChunkStart = i0 - 1 - writeIndex;
            if (firstTapFromChunkStart < 0)
                firstTapFromChunkStart += delayLength;
            if (firstTapFromChunkStart < length || firstTapFromChunkStart > delayLength - 4)
                readsPrecedeWrites = false;
        }

        for (int i = 0; i < length; ++i)
            chunk.poles[v][i] = chunk.sounding[v][i] ? std::exp (chunk.poleExponents[v][i]) : 0.0f;
    }

    return readsPrecedeWrites;
}

void HalvaneDSP::writeInputs (const ModeVoicing& voicing, const BlockConstants& k, int from, int to)
{
    for (int i = from; i < to; ++i)
    {
        const float dryLeft = chunk.dryLeft[i];
        const float dryRight = chunk.dryRight != nullptr ? chunk.dryRight[i] : 0.0f;
        const float monoInput = chunk.dryRight != nullptr ? (dryRight + dryLeft) * 0.5f : dryLeft;
        // A non-finite sample from upstream would stay in the line, the envelopes and the
        // feedback for good; it enters as silence instead. The channels are tested, not their
        // sum: two large finite samples may add up to infinity, and those pass as they are.
        const bool inputIsFinite = std::isfinite (dryLeft) && std::isfinite (dryRight);
        const float input = inputIsFinite ? monoInput : 0.0f;
        const float feedback = i == 0 ? chunk.feedbackAtStart : chunk.wetAverages[i - 1];
        chunk.inputShaped[i] = chunk.flux[i] * voicing.feedbackAmount * feedback + input;
    }

    for (int i = from; i < to; ++i)
        chunk.inputShaped[i] = std::tanh (chunk.inputShaped[i]);

    for (int i = from; i < to; ++i)
    {
        const float y = chunk.inputShaped[i];
        inputLowpass += (y - inputLowpass) * k.emphasisCoeff;
        chunk.emphasised[i] = y * 1.5f - inputLowpass * 0.5f;

        inputEnvelope += (std::abs (chunk.emphasised[i]) - inputEnvelope) * k.envelopeCoeff;
        chunk.compressorBase[i] = inputEnvelope + compressorFloor;
    }

    for (int i = from; i < to; ++i)
        chunk.compressorGains[i] = std::pow (chunk.compressorBase[i], compressorExponent);

    for (int i = from; i < to; ++i)
    {
        delayLine[static_cast<size_t> (writeIndex)] = chunk.compressorGains[i] * chunk.emphasised[i];
        if (++writeIndex == delayLength)
            writeIndex = 0;
    }
}

void HalvaneDSP::readVoices (const ModeVoicing& voicing, int from, int to)
{
    const size_t n = static_cast<size_t> (voicing.voiceCount);
    for (size_t v = 0; v < n; ++v)
    {
        for (int i = from; i < to; ++i)
        {
            if (!chunk.sounding[v][i])
            {
                chunk.values[v][i] = 0.0f;
                continue;
            }

            const int i0 = chunk.tapIndex[v][i];
            const float y0 = delayLine[static_cast<size_t> (wrapTap (i0 - 1, delayLength))];
            const float y1 = delayLine[static_cast<size_t> (wrapTap (i0, delayLength))];
            const float y2 = delayLine[static_cast<size_t> (wrapTap (i0 + 1, delayLength))];
            const float y3 = delayLine[static_cast<size_t> (wrapTap (i0 + 2, delayLength))];
            chunk.values[v][i] = interpolateCubic (y0, y1, y2, y3, chunk.frac[v][i]);
        }
    }
}

void HalvaneDSP::filterVoices (const ModeVoicing& voicing, const BlockConstants& k, int from, int to)
{
    // Each voice's tone pair and envelope; silent voices keep their states and give nothing.
    const size_t n = static_cast<size_t> (voicing.voiceCount);
    const float envelopeCoeff = k.envelopeCoeff;
    withVoiceCount (voicing.voiceCount,
                    [&] (auto voices)
                    {
                        constexpr size_t count = decltype (voices)::value;
                        auto tone1 = firstVoices<count> (toneStage1);
                        auto tone2 = firstVoices<count> (toneStage2);
                        auto envelope = firstVoices<count> (voiceEnvelope);
                        for (int i = from; i < to; ++i)
                        {
                            for (size_t v = 0; v < count; ++v)
                            {
                                if (!chunk.sounding[v][i])
                                {
                                    chunk.toneOut[v][i] = 0.0f;
                                    chunk.expanderGains[v][i] = 0.0f;
                                    continue;
                                }

                                const float pole = chunk.poles[v][i];
                                tone1[v] = tone1[v] + (chunk.values[v][i] - tone1[v]) * (1.0f - pole);
                                tone2[v] = tone2[v] + (tone1[v] - tone2[v]) * (1.0f - pole);
                                envelope[v] =
                                    envelope[v] + (std::abs (tone2[v]) - envelope[v]) * envelopeCoeff;
                                chunk.toneOut[v][i] = tone2[v];
                                chunk.expanderBase[v][i] = envelope[v] + expanderFloor;
                            }
                        }
                        storeFirstVoices (tone1, toneStage1);
                        storeFirstVoices (tone2, toneStage2);
                        storeFirstVoices (envelope, voiceEnvelope);
                    });

    for (size_t v = 0; v < n; ++v)
        for (int i = from; i < to; ++i)
            if (chunk.sounding[v][i])
                chunk.expanderGains[v][i] = std::pow (chunk.expanderBase[v][i], expanderExponent);
}

void HalvaneDSP::finishVoices (const ModeVoicing& voicing, const BlockConstants& k, int from, int to)
{
    // The de-emphasis is the exact inverse of the input's pre-emphasis.
    const float b = k.emphasisCoeff;
    const size_t n = static_cast<size_t> (voicing.voiceCount);

    for (size_t v = 0; v < n; ++v)
    {
        for (int i = from; i < to; ++i)
        {
            const float w = chunk.expanderGains[v][i] * chunk.toneOut[v][i];
            chunk.shaped[v][i] = w;
            chunk.emphasisInput[v][i] = w * b / 1.5f;
        }
    }

    const float oneMinusEmphasis = k.oneMinusEmphasis;
    const float divisor = k.deemphasisDivisor;
    withVoiceCount (voicing.voiceCount,
                    [&] (auto voices)
                    {
                        constexpr size_t count = decltype (voices)::value;
                        auto state = firstVoices<count> (deemphasisState);
                        for (int i = from; i < to; ++i)
                        {
                            for (size_t v = 0; v < count; ++v)
                            {
                                const float next =
                                    (oneMinusEmphasis * state[v] + chunk.emphasisInput[v][i]) / divisor;
                                chunk.deemphasised[v][i] = next;
                                state[v] = chunk.sounding[v][i] ? next : state[v];
                            }
                        }
                        storeFirstVoices (state, deemphasisState);
                    });

    for (size_t v = 0; v < n; ++v)
    {
        const float panLeft = k.panLeft[v];
        const float panRight = k.panRight[v];
        for (int i = from; i < to; ++i)
        {
            const float weight = chunk.weights[v][i];
            const float out = (chunk.deemphasised[v][i] * 0.5f + chunk.shaped[v][i]) / 1.5f;
            chunk.lefts[v][i] = panLeft * weight * out;
            chunk.rights[v][i] = panRight * weight * out;
            chunk.weightedOuts[v][i] = weight * out;
        }
    }

    // The sums add the sounding voices in voice order.
    for (int i = from; i < to; ++i)
    {
        float sumLeft = 0.0f;
        float sumRight = 0.0f;
        float weightSum = 0.0f;
        float weightSquareSum = 0.0f;
        float wetSum = 0.0f;
        for (size_t v = 0; v < n; ++v)
        {
            if (!chunk.sounding[v][i])
                continue;

            const float weight = chunk.weights[v][i];
            sumLeft += chunk.lefts[v][i];
            sumRight += chunk.rights[v][i];
            weightSum += weight;
            weightSquareSum += weight * weight;
            wetSum += chunk.weightedOuts[v][i];
        }

        chunk.sumLeft[i] = sumLeft;
        chunk.sumRight[i] = sumRight;
        chunk.weightSum[i] = weightSum;
        chunk.weightSquareSum[i] = weightSquareSum;
        chunk.wetSum[i] = wetSum;
    }
}

float HalvaneDSP::saturateCore (float field, float softness) noexcept
{
    // Langevin core: H = field x 1000, M = Ms L(H / a), scaled back to unity small-signal gain.
    return coreOutputScale (softness) * (langevin (coreDrive (field, softness)) * saturationMagnetisation);
}

void HalvaneDSP::runCores (const BlockConstants& k, int from, int to)
{
    // saturateCore for both channels, with the tanh calls of the chunk made back to back. The
    // level and the softness only change with the weights and the Flux knob; each is worked out
    // again only when its input changes.
    float levelInput = -1.0f;
    float level = 0.0f;
    float softnessInput = std::numeric_limits<float>::quiet_NaN();
    float softness = 0.0f;
    float scale = 0.0f;
    for (int i = from; i < to; ++i)
    {
        if (chunk.weightSquareSum[i] != levelInput)
        {
            levelInput = chunk.weightSquareSum[i];
            level = k.outputGainBase / std::sqrt (std::max (levelInput, 1.0f));
        }
        if (!(chunk.flux[i] == softnessInput))
        {
            softnessInput = chunk.flux[i];
            softness = ((1.0f - softnessInput) * 2.5f * (1.0f - softnessInput) + 0.12f) * 1000.0f;
            scale = coreOutputScale (softness);
        }

        chunk.wetAverages[i] = chunk.wetSum[i] / std::max (chunk.weightSum[i], 1.0f);
        chunk.coreScales[i] = scale;
        chunk.driveLeft[i] = coreDrive (level * chunk.sumLeft[i], softness);
        chunk.driveRight[i] = coreDrive (level * chunk.sumRight[i], softness);
    }

    for (int i = from; i < to; ++i)
    {
        if (needsTanh (chunk.driveLeft[i]))
            chunk.tanhLeft[i] = std::tanh (std::abs (chunk.driveLeft[i]));
        if (needsTanh (chunk.driveRight[i]))
            chunk.tanhRight[i] = std::tanh (std::abs (chunk.driveRight[i]));
    }

    const auto magnetisation = [] (float drive, float tanhOfMagnitude)
    { return langevinGivenTanh (drive, tanhOfMagnitude) * saturationMagnetisation; };

    for (int i = from; i < to; ++i)
    {
        const float targetLeft = chunk.coreScales[i] * magnetisation (chunk.driveLeft[i], chunk.tanhLeft[i]);
        const float targetRight =
            chunk.coreScales[i] * magnetisation (chunk.driveRight[i], chunk.tanhRight[i]);
        coreLeft += (targetLeft - coreLeft) * k.toneCoeff;
        coreRight += (targetRight - coreRight) * k.toneCoeff;
        chunk.coreOutLeft[i] = coreLeft;
        chunk.coreOutRight[i] = coreRight;
    }

    wetAverage = chunk.wetAverages[to - 1];
}

void HalvaneDSP::writeOutputs (float* left, float* right)
{
    for (int i = 0; i < chunk.length; ++i)
    {
        updateMixGains (chunk.mix[i]);

        const float dryLeft = left[i];
        if (right != nullptr)
        {
            left[i] = dryGain * dryLeft + wetGain * chunk.coreOutLeft[i];
            right[i] = dryGain * right[i] + wetGain * chunk.coreOutRight[i];
        }
        else
        {
            left[i] = dryGain * dryLeft + (chunk.coreOutRight[i] + chunk.coreOutLeft[i]) * monoFold * wetGain;
        }
    }
}

void HalvaneDSP::updateMixGains (float mix)
{
    if (mix == cachedMix)
        return;

    cachedMix = mix;
    const float phi = mix * halfPi;
    dryGain = std::cos (phi);
    wetGain = std::sin (phi);
}
