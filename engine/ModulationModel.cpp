#include "engine/ModulationModel.h"

#include "engine/EngineConstants.h"
#include "engine/vecmath/ScalarMath.h"

#include <algorithm>
#include <cmath>

using ChunkLayout::ChunkValues;
using ChunkLayout::VoiceChunk;
using ChunkLayout::VoiceValues;
using EngineConstants::twoPi;

namespace
{
constexpr float fieldScale = 1.5f;
constexpr float rateBase = 80.0f;
constexpr float rateMinimumHz = 0.1f;
constexpr float driftRateDepth = 0.12f;
constexpr float driftFieldDepth = 0.15f;

constexpr float shapeDrive = 0.9f;
constexpr float shapeNormaliser = 0.7163f; // tanh 0.9, so that a unit position gives a unit shape

constexpr float minimumDelaySamples = 4.0f;
constexpr float bucketStages = 256.0f;
constexpr float bucketCornerFactor = 0.42f;

void wrapPhase (float& phase, float step) noexcept
{
    phase += step;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

/** One step of semi-implicit Euler on a coupled ring of a fixed number of oscillators, so that
    the whole step stays in registers. */
template <size_t voices>
void stepRing (const std::array<std::array<float, voices>, voices>& couplingInverse,
               const std::array<float, voices>& rateRatio, float step, std::array<float, voices>& position,
               std::array<float, voices>& velocity) noexcept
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
} // namespace

/** The modulation's quantities on each sample of one chunk, handed from step to step. */
struct ModulationModel::Trajectory
{
    ChunkValues driftSineA, driftSineB;
    ChunkValues rate, h, fieldSlope;
    VoiceChunk position, velocity, shapeRaw;
    VoiceChunk coilFluxes;
};

void ModulationModel::prepare() noexcept
{
    current.fill (0.0f);
    flux.fill (0.0f);
    previousField = -1.0f;
    driftPhaseA = 0.0f;
    driftPhaseB = 0.3f;
    mode = -1;
}

void ModulationModel::selectMode (const ModeVoicing& voicing, int newMode) noexcept
{
    if (newMode == mode)
        return;

    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
    {
        position[v] = halvane::vecmath::scalar::sin (voicing.startPhase[v] * twoPi);
        velocity[v] = halvane::vecmath::scalar::cos (voicing.startPhase[v] * twoPi);
    }
    mode = newMode;
}

void ModulationModel::buildCouplingInverse (const ModeVoicing& voicing, float induction) noexcept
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
            inverse[static_cast<size_t> (r)][static_cast<size_t> (col)] = m[r][n + col];
}

bool ModulationModel::advance (const ModeVoicing& voicing, const BlockConstants& k,
                               const halvane::vecmath::VectorMath& maths,
                               const ParameterIntake::KnobChunk& knobs, int length, const DelayLine& line,
                               VoicePlacement& placement) noexcept
{
    Trajectory t;
    advanceDrift (voicing, k, maths, length, t);
    advanceOscillators (voicing, k, maths, knobs, length, t);
    advanceCoils (voicing, k, length, t);
    return placeVoices (voicing, k, maths, knobs, length, line, t, placement);
}

void ModulationModel::advanceDrift (const ModeVoicing& voicing, const BlockConstants& k,
                                    const halvane::vecmath::VectorMath& maths, int length,
                                    Trajectory& t) noexcept
{
    if (!(voicing.driftDepth > 0.0f))
        return;

    for (int i = 0; i < length; ++i)
    {
        wrapPhase (driftPhaseA, k.driftStepA);
        wrapPhase (driftPhaseB, k.driftStepB);
        t.driftSineA[i] = driftPhaseA * twoPi;
        t.driftSineB[i] = driftPhaseB * twoPi;
    }

    maths.sin (t.driftSineA.data(), t.driftSineA.data(), length);
    maths.sin (t.driftSineB.data(), t.driftSineB.data(), length);
}

void ModulationModel::advanceOscillators (const ModeVoicing& voicing, const BlockConstants& k,
                                          const halvane::vecmath::VectorMath& maths,
                                          const ParameterIntake::KnobChunk& knobs, int length,
                                          Trajectory& t) noexcept
{
    const size_t n = static_cast<size_t> (voicing.voiceCount);

    // While Current moves, each sample's power of it; standing still, the one kept.
    ChunkValues rateBases;
    if (std::all_of (knobs.current.begin(), knobs.current.begin() + length,
                     [this] (float c) { return c == cachedCurrent; }))
    {
        std::fill_n (rateBases.begin(), length, cachedRateBase);
    }
    else
    {
        ChunkValues bases;
        bases.fill (rateBase);
        maths.pow (bases.data(), knobs.current.data(), rateBases.data(), length);
        cachedCurrent = knobs.current[static_cast<size_t> (length - 1)];
        cachedRateBase = rateBases[static_cast<size_t> (length - 1)];
    }

    ChunkValues steps;
    for (int i = 0; i < length; ++i)
    {
        float rate = rateBases[i] * rateMinimumHz;
        float h = knobs.field[i] * fieldScale;

        if (voicing.driftDepth > 0.0f)
        {
            const float w = (t.driftSineA[i] + t.driftSineB[i]) * 0.5f;
            rate = (voicing.driftDepth * driftRateDepth * w + 1.0f) * rate;
            h = (voicing.driftDepth * driftFieldDepth * w + 1.0f) * h;
        }

        const float previous = previousField < 0.0f ? h : previousField;
        t.fieldSlope[i] = (h - previous) / k.dt;
        previousField = h;
        t.rate[i] = rate;
        t.h[i] = h;
        steps[i] = k.dt * twoPi * rate;
    }

    // The ring's state, its coupling and its rates stay in registers for the whole chunk.
    ChunkLayout::withVoiceCount (voicing.voiceCount,
                                 [&] (auto voices)
                                 {
                                     constexpr size_t count = decltype (voices)::value;
                                     auto pos = ChunkLayout::firstVoices<count> (position);
                                     auto vel = ChunkLayout::firstVoices<count> (velocity);
                                     const auto ratios = ChunkLayout::firstVoices<count> (k.rateRatio);
                                     std::array<std::array<float, count>, count> coupling;
                                     for (size_t r = 0; r < count; ++r)
                                         coupling[r] = ChunkLayout::firstVoices<count> (inverse[r]);

                                     for (int i = 0; i < length; ++i)
                                     {
                                         stepRing<count> (coupling, ratios, steps[i], pos, vel);
                                         for (size_t v = 0; v < count; ++v)
                                         {
                                             t.position[v][i] = pos[v];
                                             t.velocity[v][i] = vel[v];
                                         }
                                     }
                                     ChunkLayout::storeFirstVoices (pos, position);
                                     ChunkLayout::storeFirstVoices (vel, velocity);
                                 });

    for (size_t v = 0; v < n; ++v)
    {
        for (int i = 0; i < length; ++i)
            t.shapeRaw[v][i] = shapeDrive * t.position[v][i];
        maths.tanh (t.shapeRaw[v].data(), t.shapeRaw[v].data(), length);
    }
}

void ModulationModel::advanceCoils (const ModeVoicing& voicing, const BlockConstants& k, int length,
                                    Trajectory& t) noexcept
{
    // Each coil sees a soft-clipped copy of its oscillator; its current opposes the flux change.
    const float turns = voicing.coilTurns;
    const float area = voicing.coilArea;
    const float inductance = voicing.coilInductance;
    const float resistance = voicing.coilResistance;
    const size_t n = static_cast<size_t> (voicing.voiceCount);

    VoiceChunk inducedVoltage, fieldFlux, currents;
    for (size_t v = 0; v < n; ++v)
    {
        const float ratio = k.rateRatio[v];
        for (int i = 0; i < length; ++i)
        {
            const float shapeRaw = t.shapeRaw[v][i];
            const float h = t.h[i];
            const float shape = shapeRaw / shapeNormaliser;
            fieldFlux[v][i] = area * h * shape;
            const float shapeChange = twoPi * t.rate[i] * ratio * t.velocity[v][i];
            const float fluxChange =
                shapeChange * ((1.0f - shapeRaw * shapeRaw) * shapeDrive / shapeNormaliser * h) +
                shape * t.fieldSlope[i];
            inducedVoltage[v][i] = fluxChange * (-turns * area);
        }
    }

    const float dt = k.dt;
    ChunkLayout::withVoiceCount (voicing.voiceCount,
                                 [&] (auto voices)
                                 {
                                     constexpr size_t count = decltype (voices)::value;
                                     auto running = ChunkLayout::firstVoices<count> (current);
                                     for (int i = 0; i < length; ++i)
                                     {
                                         for (size_t v = 0; v < count; ++v)
                                         {
                                             running[v] = running[v] +
                                                          (inducedVoltage[v][i] - running[v] * resistance) *
                                                              dt / inductance;
                                             currents[v][i] = running[v];
                                         }
                                     }
                                     ChunkLayout::storeFirstVoices (running, current);
                                 });

    for (size_t v = 0; v < n; ++v)
    {
        for (int i = 0; i < length; ++i)
            t.coilFluxes[v][i] = currents[v][i] * inductance / turns + fieldFlux[v][i];
        flux[v] = t.coilFluxes[v][length - 1];
    }
}

bool ModulationModel::placeVoices (const ModeVoicing& voicing, const BlockConstants& k,
                                   const halvane::vecmath::VectorMath& maths,
                                   const ParameterIntake::KnobChunk& knobs, int length, const DelayLine& line,
                                   const Trajectory& t, VoicePlacement& placement) noexcept
{
    // The chunk's own samples go to the slots from the write index on; a read that touches none
    // of them sees the same line whether it runs before or after the chunk's writes.
    const size_t n = static_cast<size_t> (voicing.voiceCount);
    bool readsPrecedeWrites = true;

    for (size_t v = 0; v < n; ++v)
    {
        ChunkValues poleExponents, delaySamples;
        const float baseDelayMs = voicing.baseDelayMs[v];
        for (int i = 0; i < length; ++i)
        {
            const float ms = voiceDelayMs (t.coilFluxes[v][i], baseDelayMs);
            const float corner =
                std::min (k.bandLimitHz, bucketStages / ((ms + ms) * 0.001f) * bucketCornerFactor);
            poleExponents[i] = corner * -twoPi / k.fs;
            delaySamples[i] = std::max (minimumDelaySamples, ms * 0.001f * k.fs);
        }

        // Every voice is placed, so that the loops run without branches; a silent voice's tap
        // and fraction go unread.
        auto& taps = placement.tapIndex[v];
        line.locateChunk (delaySamples.data(), length, taps.data(), placement.frac[v].data());

        // Without an early exit, so that the loop runs in vector lanes.
        int meetsWrites = 0;
        for (int i = 0; i < length; ++i)
        {
            const float weight = voiceWeight (static_cast<int> (v), k.halfVoiceCount, knobs.induction[i]);
            const bool sounding = weight > 0.0f;
            placement.sounding[v][i] = sounding;
            placement.weights[v][i] = sounding ? weight : 0.0f;
            meetsWrites |= static_cast<int> (sounding & line.tapsMeetChunkWrites (taps[i], length));
        }
        readsPrecedeWrites = readsPrecedeWrites && meetsWrites == 0;

        maths.exp (poleExponents.data(), placement.poles[v].data(), length);
        for (int i = 0; i < length; ++i)
            placement.poles[v][i] = placement.sounding[v][i] ? placement.poles[v][i] : 0.0f;
    }

    return readsPrecedeWrites;
}
