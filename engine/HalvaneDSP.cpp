#include "engine/HalvaneDSP.h"

#include <algorithm>
#include <cmath>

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

/** Copies per-voice state into a full set of lanes, the spare lanes zero. */
HalvaneDSP::VoiceLanes toLanes (const std::array<float, HalvaneDSP::maxVoices>& voices) noexcept
{
    HalvaneDSP::VoiceLanes lanes{};
    for (size_t v = 0; v < voices.size(); ++v) // a plain loop: six floats are not worth a memmove call
        lanes[v] = voices[v];
    return lanes;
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
    const float magnitude = std::abs (z);
    if (magnitude < langevinSeriesLimit)
        return z / 3.0f - z * z * z / 45.0f;

    const float value = 1.0f / std::tanh (magnitude) - 1.0f / magnitude;
    return z < 0.0f ? -value : value;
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

    for (int i = 0; i < numSamples; ++i)
    {
        const float field = fieldSmoother.getNextValue();
        const float current = currentSmoother.getNextValue();
        const float flux = fluxSmoother.getNextValue();
        const float induction = inductionSmoother.getNextValue();
        const float mix = mixSmoother.getNextValue();

        advanceModulation (voicing, k, field, current);

        const float dryLeft = left[i];
        const float dryRight = right != nullptr ? right[i] : 0.0f;
        const float monoInput = right != nullptr ? (dryRight + dryLeft) * 0.5f : dryLeft;
        // A non-finite sample from upstream would stay in the line, the envelopes and the
        // feedback for good; it enters as silence instead. The channels are tested, not their
        // sum: two large finite samples may add up to infinity, and those pass as they are.
        const bool inputIsFinite = std::isfinite (dryLeft) && std::isfinite (dryRight);
        writeInput (voicing, k, flux, inputIsFinite ? monoInput : 0.0f);

        const VoiceSums sums = runVoices (voicing, k, induction);
        runCores (k, sums, flux);
        updateMixGains (mix);

        if (right != nullptr)
        {
            left[i] = dryGain * dryLeft + wetGain * coreLeft;
            right[i] = dryGain * dryRight + wetGain * coreRight;
        }
        else
        {
            left[i] = dryGain * dryLeft + (coreRight + coreLeft) * monoFold * wetGain;
        }
    }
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

void HalvaneDSP::advanceModulation (const ModeVoicing& voicing, const BlockConstants& k, float field,
                                    float current)
{
    const size_t n = static_cast<size_t> (voicing.voiceCount);

    if (current != cachedCurrent)
    {
        cachedCurrent = current;
        cachedRateBase = std::pow (rateBase, current);
    }

    float rate = cachedRateBase * rateMinimumHz;
    float h = field * fieldScale;

    if (voicing.driftDepth > 0.0f)
    {
        wrapPhase (driftPhaseA, k.driftStepA);
        wrapPhase (driftPhaseB, k.driftStepB);
        const float w = (std::sin (driftPhaseA * twoPi) + std::sin (driftPhaseB * twoPi)) * 0.5f;
        rate = (voicing.driftDepth * driftRateDepth * w + 1.0f) * rate;
        h = (voicing.driftDepth * driftFieldDepth * w + 1.0f) * h;
    }

    const float previous = previousField < 0.0f ? h : previousField;
    const float fieldSlope = (h - previous) / k.dt;
    previousField = h;

    // One step of semi-implicit Euler on the coupled ring.
    std::array<float, maxVoices> u{};
    for (size_t r = 0; r < n; ++r)
    {
        float sum = 0.0f;
        for (size_t l = 0; l < n; ++l)
            sum += couplingInverse[r][l] * oscPosition[l];
        u[r] = sum;
    }

    const float step = k.dt * twoPi * rate;
    for (size_t v = 0; v < n; ++v)
        oscVelocity[v] -= step * voicing.rateRatio[v] * u[v];
    for (size_t v = 0; v < n; ++v)
        oscPosition[v] += step * voicing.rateRatio[v] * oscVelocity[v];

    // Each coil sees a soft-clipped copy of its oscillator; its current opposes the flux change.
    const float turns = voicing.coilTurns;
    const float area = voicing.coilArea;
    const float inductance = voicing.coilInductance;
    const float resistance = voicing.coilResistance;

    // The library calls come first, for the sounding coils only; the arithmetic then runs over
    // all lanes at once, element by element exactly as for one coil, and only the mode's coils
    // keep their results.
    VoiceLanes shapeRaw{};
    for (size_t v = 0; v < n; ++v)
        shapeRaw[v] = std::tanh (shapeDrive * oscPosition[v]);

    const VoiceLanes velocity = toLanes (oscVelocity);
    const VoiceLanes ratio = toLanes (voicing.rateRatio);
    const VoiceLanes coilCurrents = toLanes (coilCurrent);
    VoiceLanes newCurrent;
    VoiceLanes newFlux;
    for (size_t v = 0; v < voiceLanes; ++v)
    {
        const float shape = shapeRaw[v] / shapeNormaliser;
        const float fieldFlux = area * h * shape;
        const float shapeChange = twoPi * rate * ratio[v] * velocity[v];
        const float fluxChange =
            shapeChange * ((1.0f - shapeRaw[v] * shapeRaw[v]) * shapeDrive / shapeNormaliser * h) +
            shape * fieldSlope;
        const float inducedVoltage = fluxChange * (-turns * area);
        newCurrent[v] = coilCurrents[v] + (inducedVoltage - coilCurrents[v] * resistance) * k.dt / inductance;
        newFlux[v] = newCurrent[v] * inductance / turns + fieldFlux;
    }

    for (size_t v = 0; v < n; ++v)
    {
        coilCurrent[v] = newCurrent[v];
        coilFlux[v] = newFlux[v];
    }
}

void HalvaneDSP::writeInput (const ModeVoicing& voicing, const BlockConstants& k, float flux, float input)
{
    const float y = std::tanh (flux * voicing.feedbackAmount * wetAverage + input);

    inputLowpass += (y - inputLowpass) * k.emphasisCoeff;
    const float emphasised = y * 1.5f - inputLowpass * 0.5f;

    inputEnvelope += (std::abs (emphasised) - inputEnvelope) * k.envelopeCoeff;
    const float gain = std::pow (inputEnvelope + compressorFloor, compressorExponent);
    delayLine[static_cast<size_t> (writeIndex)] = gain * emphasised;

    if (++writeIndex == delayLength)
        writeIndex = 0;
}

HalvaneDSP::VoiceSums HalvaneDSP::runVoices (const ModeVoicing& voicing, const BlockConstants& k,
                                             float induction)
{
    // The voices run stage by stage: the library calls of a stage are made back to back for the
    // sounding voices, and the arithmetic between them runs over all lanes at once. Each voice
    // sees exactly the operations of its own chain; silent voices keep their states, and the
    // sums add in voice order.
    const size_t n = static_cast<size_t> (voicing.voiceCount);
    std::array<bool, voiceLanes> sounding{};
    VoiceLanes weights{};
    for (size_t v = 0; v < n; ++v)
    {
        const float weight = voiceWeight (static_cast<int> (v), k.halfVoiceCount, induction);
        sounding[v] = weight > 0.0f;
        weights[v] = sounding[v] ? weight : 0.0f;
    }

    VoiceLanes values{};
    VoiceLanes ms{};
    ms.fill (minimumDelayMs);
    const float lineLength = static_cast<float> (delayLength);
    for (size_t v = 0; v < n; ++v)
    {
        if (!sounding[v])
            continue;

        ms[v] = std::max (minimumDelayMs, coilFlux[v] * fluxToMilliseconds + voicing.baseDelayMs[v]);
        const float delaySamples = std::max (minimumDelaySamples, ms[v] * 0.001f * k.fs);

        float position = static_cast<float> (writeIndex) - delaySamples;
        while (position < 0.0f)
            position += lineLength;
        const int i0 = static_cast<int> (position);
        const float frac = position - static_cast<float> (i0);

        const float y0 = delayLine[static_cast<size_t> (wrapTap (i0 - 1, delayLength))];
        const float y1 = delayLine[static_cast<size_t> (wrapTap (i0, delayLength))];
        const float y2 = delayLine[static_cast<size_t> (wrapTap (i0 + 1, delayLength))];
        const float y3 = delayLine[static_cast<size_t> (wrapTap (i0 + 2, delayLength))];
        values[v] = interpolateCubic (y0, y1, y2, y3, frac);
    }

    // The band limit of a bucket-brigade line clocked for each voice's delay.
    VoiceLanes poleExponents;
    for (size_t v = 0; v < voiceLanes; ++v)
    {
        const float corner =
            std::min (k.bandLimitHz, bucketStages / ((ms[v] + ms[v]) * 0.001f) * bucketCornerFactor);
        poleExponents[v] = corner * -twoPi / k.fs;
    }

    VoiceLanes poles{};
    for (size_t v = 0; v < n; ++v)
        if (sounding[v])
            poles[v] = std::exp (poleExponents[v]);

    const VoiceLanes tone1 = toLanes (toneStage1);
    const VoiceLanes tone2 = toLanes (toneStage2);
    const VoiceLanes envelope = toLanes (voiceEnvelope);
    VoiceLanes newTone1;
    VoiceLanes newTone2;
    VoiceLanes newEnvelope;
    VoiceLanes expanderBase;
    for (size_t v = 0; v < voiceLanes; ++v)
    {
        newTone1[v] = tone1[v] + (values[v] - tone1[v]) * (1.0f - poles[v]);
        newTone2[v] = tone2[v] + (newTone1[v] - tone2[v]) * (1.0f - poles[v]);
        newEnvelope[v] = envelope[v] + (std::abs (newTone2[v]) - envelope[v]) * k.envelopeCoeff;
        expanderBase[v] = newEnvelope[v] + expanderFloor;
    }

    VoiceLanes expanderGains{};
    for (size_t v = 0; v < n; ++v)
        if (sounding[v])
            expanderGains[v] = std::pow (expanderBase[v], expanderExponent);

    // The de-emphasis is the exact inverse of the input's pre-emphasis.
    const float b = k.emphasisCoeff;
    const VoiceLanes deemphasis = toLanes (deemphasisState);
    VoiceLanes newDeemphasis;
    VoiceLanes outs;
    VoiceLanes lefts;
    VoiceLanes rights;
    VoiceLanes weightedOuts;
    for (size_t v = 0; v < voiceLanes; ++v)
    {
        const float w = expanderGains[v] * newTone2[v];
        newDeemphasis[v] = (k.oneMinusEmphasis * deemphasis[v] + w * b / 1.5f) / k.deemphasisDivisor;
        outs[v] = (newDeemphasis[v] * 0.5f + w) / 1.5f;
        lefts[v] = k.panLeft[v] * weights[v] * outs[v];
        rights[v] = k.panRight[v] * weights[v] * outs[v];
        weightedOuts[v] = weights[v] * outs[v];
    }

    VoiceSums sums;
    for (size_t v = 0; v < n; ++v)
    {
        if (!sounding[v])
            continue;

        toneStage1[v] = newTone1[v];
        toneStage2[v] = newTone2[v];
        voiceEnvelope[v] = newEnvelope[v];
        deemphasisState[v] = newDeemphasis[v];

        sums.sumLeft += lefts[v];
        sums.sumRight += rights[v];
        sums.weightSum += weights[v];
        sums.weightSquareSum += weights[v] * weights[v];
        sums.wetSum += weightedOuts[v];
    }

    return sums;
}

float HalvaneDSP::saturateCore (float field, float softness) noexcept
{
    // Langevin core: H = field x 1000, M = Ms L(H / a), scaled back to unity small-signal gain.
    const float drive = field * 1000.0f / softness;
    const float scale = softness * 3.0f / coreScale;
    return scale * (langevin (drive) * saturationMagnetisation);
}

void HalvaneDSP::runCores (const BlockConstants& k, const VoiceSums& sums, float flux)
{
    const float level = k.outputGainBase / std::sqrt (std::max (sums.weightSquareSum, 1.0f));
    wetAverage = sums.wetSum / std::max (sums.weightSum, 1.0f);

    const float softness = ((1.0f - flux) * 2.5f * (1.0f - flux) + 0.12f) * 1000.0f;
    const float targetLeft = saturateCore (level * sums.sumLeft, softness);
    const float targetRight = saturateCore (level * sums.sumRight, softness);

    coreLeft += (targetLeft - coreLeft) * k.toneCoeff;
    coreRight += (targetRight - coreRight) * k.toneCoeff;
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
