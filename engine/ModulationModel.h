#pragma once

#include "engine/BlockConstants.h"
#include "engine/DelayLine.h"
#include "engine/EngineConstants.h"
#include "engine/ParameterIntake.h"
#include "engine/StageIsa.h"
#include "engine/VoiceLanes.h"
#include "engine/vecmath/VectorMath.h"

#include <algorithm>

/** The coupled-coil modulation: a ring of oscillators, one per voice, each moving a field through
    a coil whose induced current opposes the change. The coils' fluxes set where every voice reads
    the line and how far its bucket-brigade band limit reaches; Induction couples the ring and
    decides which voices sound. Nothing here listens to the audio.

    Its const members are the engine's read-only view of the modulation's running state. */
class ModulationModel
{
public:
    static constexpr int maxVoices = ChunkLayout::maxVoices;
    static constexpr float fluxToMilliseconds = 933.0f;
    static constexpr float minimumDelayMs = 1.0f;

    /** Where and how every voice reads the line on each sample of one chunk. A voice that does not
        sound on a sample has weight 0, pole 0, and no tap or fraction. */
    struct VoicePlacement
    {
        ChunkLayout::VoiceChunk weights, poles, frac;
        std::array<std::array<int, ChunkLayout::chunkLength>, maxVoices> tapIndex;

        /** Whether voice v sounds on sample i. Asked of the weight, a float, so that the loops
            that mask silent voices compare and select in vector lanes. */
        HALVANE_STAGE_INLINE bool sounds (size_t v, int i) const noexcept
        {
            return weights[v][static_cast<size_t> (i)] > 0.0f;
        }
    };

    /** Clears coil currents, fluxes, the field history and the drift; the next mode selected loads
        its start phases. */
    void prepare() noexcept;

    /** Loads the mode's oscillator start phases when the mode differs from the one applied. */
    void selectMode (const ModeVoicing& voicing, int mode) noexcept;

    /** The inverse of the ring's coupling matrix for an Induction value, kept for the block. */
    void buildCouplingInverse (const ModeVoicing& voicing, float induction) noexcept;

    /** Starts a block: runs the oscillators over its first chunk of the given length. */
    template <typename Isa>
    void startBlock (const ModeVoicing& voicing, const BlockConstants& k,
                     const halvane::vecmath::VectorMath& maths, const ParameterIntake::KnobChunk& knobs,
                     int length) noexcept;

    /** Advances the model over the chunk whose oscillators have run (from startBlock or the last
        advance) and places the voices for it against the line as it stands before the chunk's
        writes. Where the block goes on (nextLength > 0), the next chunk's oscillators run
        alongside this chunk's coils: neither waits for the other, so their recurrences overlap.
        True when no voice reads a slot that the chunk itself writes, so that the chunk's reads may
        all run before its writes. */
    template <typename Isa>
    bool advance (const ModeVoicing& voicing, const BlockConstants& k,
                  const halvane::vecmath::VectorMath& maths, const ParameterIntake::KnobChunk& knobs,
                  int length, const ParameterIntake::KnobChunk& nextKnobs, int nextLength,
                  const DelayLine& line, VoicePlacement& placement) noexcept;

    /** The delay a voice reads at for its coil's flux per turn. */
    static HALVANE_STAGE_INLINE float voiceDelayMs (float coilFlux, float baseDelayMs) noexcept
    {
        return std::max (minimumDelayMs, coilFlux * fluxToMilliseconds + baseDelayMs);
    }

    /** The weight of voice k (0 = silent) for a voice count and an Induction value. */
    static HALVANE_STAGE_INLINE float voiceWeight (int voice, float halfVoiceCount, float induction) noexcept
    {
        // Selects rather than early returns, so that a loop over a chunk runs in vector lanes.
        const float t = halfVoiceCount * induction - static_cast<float> ((voice / 2) - 1);
        const float ramp = t < 0.0f ? 0.0f : std::min (1.0f, t);
        return voice < 2 ? 1.0f : ramp;
    }

    int appliedMode() const noexcept { return mode; }
    float oscPosition (int voice) const noexcept { return position[static_cast<size_t> (voice)]; }
    float oscVelocity (int voice) const noexcept { return velocity[static_cast<size_t> (voice)]; }
    float coilCurrent (int voice) const noexcept { return current[static_cast<size_t> (voice)]; }
    float coilFlux (int voice) const noexcept { return flux[static_cast<size_t> (voice)]; }
    float couplingInverse (int row, int col) const noexcept
    {
        return inverse[static_cast<size_t> (row)][static_cast<size_t> (col)];
    }

    /** The delay voice k reads at now, in milliseconds. */
    float delayMs (const ModeVoicing& voicing, int voice) const noexcept
    {
        return voiceDelayMs (coilFlux (voice), voicing.baseDelayMs[static_cast<size_t> (voice)]);
    }

private:
    static constexpr float fieldScale = 1.5f;
    static constexpr float rateBase = 80.0f;
    static constexpr float rateMinimumHz = 0.1f;
    static constexpr float driftRateDepth = 0.12f;
    static constexpr float driftFieldDepth = 0.15f;

    static constexpr float shapeDrive = 0.9f;
    static constexpr float shapeNormaliser = 0.7163f; // tanh 0.9, so that a unit position gives a unit shape

    static constexpr float minimumDelaySamples = 4.0f;
    static constexpr float bucketStages = 256.0f;
    static constexpr float bucketCornerFactor = 0.42f;

    /** The modulation's quantities on each sample of one chunk, handed from step to step. */
    struct Trajectory
    {
        ChunkLayout::ChunkValues driftSineA, driftSineB;
        ChunkLayout::ChunkValues rate, h, fieldSlope, steps;
        ChunkLayout::VoiceChunk position, velocity, shapeRaw;
        ChunkLayout::VoiceChunk coilFluxes;
    };

    static HALVANE_STAGE_INLINE void wrapPhase (float& phase, float step) noexcept
    {
        phase += step;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    /** One step of semi-implicit Euler on a coupled ring of a fixed number of oscillators, one
        to a lane: each lane sums its row of the coupling from the first oscillator to the last,
        as the scalar step did. */
    template <typename Isa, size_t voices>
    static HALVANE_STAGE_INLINE void
    stepRing (const std::array<VoiceLanes::Lanes<Isa, voices>, voices>& couplingColumns,
              const VoiceLanes::Lanes<Isa, voices>& rateRatio, float step,
              VoiceLanes::Lanes<Isa, voices>& position, VoiceLanes::Lanes<Isa, voices>& velocity) noexcept
    {
        using L = VoiceLanes::Lanes<Isa, voices>;
        L u{};
        size_t first = 0;
        if constexpr (VoiceLanes::hasFirstLaneBroadcast<Isa, L>)
        {
            // Oscillator 0's position starts the longest chain of the step, so it takes the
            // quickest broadcast; each later one has the adds before it to arrive.
            u = u + couplingColumns[0] * VoiceLanes::broadcastFirst<Isa> (position);
            first = 1;
        }
        for (size_t l = first; l < voices; ++l)
            u = u + couplingColumns[l] * position[l];

        const VoiceLanes::Lanes<Isa, voices> stepRatio = rateRatio * step;
        velocity = velocity - stepRatio * u;
        position = position + stepRatio * velocity;
    }

    template <typename Isa>
    void advanceDrift (const ModeVoicing& voicing, const BlockConstants& k,
                       const halvane::vecmath::VectorMath& maths, int length, Trajectory& t) noexcept;
    template <typename Isa>
    void prepareOscillators (const ModeVoicing& voicing, const BlockConstants& k,
                             const halvane::vecmath::VectorMath& maths,
                             const ParameterIntake::KnobChunk& knobs, int length, Trajectory& t) noexcept;
    template <typename Isa>
    static void shapeOscillators (const ModeVoicing& voicing, const halvane::vecmath::VectorMath& maths,
                                  int length, Trajectory& t) noexcept;
    /** The field's flux through a coil on sample n, for one voice (V a float) or for every voice
        in lanes. */
    template <typename V>
    static HALVANE_STAGE_INLINE V fieldFluxOf (const Trajectory& t, size_t n, const V& shapeRaw,
                                               float area) noexcept
    {
        const V shape = shapeRaw / shapeNormaliser;
        return area * t.h[n] * shape;
    }

    /** The voltage induced in a coil on sample n: its current opposes the change of the flux of
        the soft-clipped copy of its oscillator. */
    template <typename V, typename R>
    static HALVANE_STAGE_INLINE V inducedVoltage (const Trajectory& t, size_t n, const R& ratio,
                                                  const V& shapeRaw, const V& oscillatorVelocity, float turns,
                                                  float area) noexcept
    {
        const float h = t.h[n];
        const V shape = shapeRaw / shapeNormaliser;
        const V shapeChange = EngineConstants::twoPi * t.rate[n] * ratio * oscillatorVelocity;
        const V fluxChange = shapeChange * ((1.0f - shapeRaw * shapeRaw) * shapeDrive / shapeNormaliser * h) +
                             shape * t.fieldSlope[n];
        return fluxChange * (-turns * area);
    }

    template <typename Isa>
    static void induceVoltages (const ModeVoicing& voicing, const BlockConstants& k, int length,
                                const Trajectory& t, ChunkLayout::VoiceChunk& inducedVoltage,
                                ChunkLayout::VoiceChunk& fieldFlux) noexcept;
    template <typename Isa>
    void runRingAndCoils (const ModeVoicing& voicing, const BlockConstants& k, Trajectory& ahead,
                          int aheadLength, Trajectory& t, int length) noexcept;
#if defined(__GNUC__) || defined(__clang__)
    /** The ring's and the coils' steps for six voices in the baseline copy. */
    void runSixInHalves (const BlockConstants& k, Trajectory& ahead, int aheadLength,
                         const ChunkLayout::VoiceChunk& induced, int length, float resistance,
                         float inductance, ChunkLayout::VoiceChunk& currents) noexcept;
#endif
    template <typename Isa>
    static bool placeVoices (const ModeVoicing& voicing, const BlockConstants& k,
                             const halvane::vecmath::VectorMath& maths,
                             const ParameterIntake::KnobChunk& knobs, int length, const DelayLine& line,
                             const Trajectory& t, VoicePlacement& placement) noexcept;

    // The chunk being advanced and the one whose oscillators run ahead of it.
    std::array<Trajectory, 2> trajectories;
    size_t running = 0;

    ChunkLayout::VoiceValues position{};
    ChunkLayout::VoiceValues velocity{};
    std::array<ChunkLayout::VoiceValues, maxVoices> inverse{};
    ChunkLayout::VoiceValues current{};
    ChunkLayout::VoiceValues flux{};
    int mode = -1;
    float previousField = -1.0f;
    float driftPhaseA = 0.0f;
    float driftPhaseB = 0.3f;

    // The rate's power of the Current value, kept while Current stands still: recomputing it from
    // the same value gives the same bits.
    float cachedCurrent = -1.0f;
    float cachedRateBase = 0.0f;
};

template <typename Isa>
void ModulationModel::startBlock (const ModeVoicing& voicing, const BlockConstants& k,
                                  const halvane::vecmath::VectorMath& maths,
                                  const ParameterIntake::KnobChunk& knobs, int length) noexcept
{
    running = 0;
    Trajectory& t = trajectories[running];
    prepareOscillators<Isa> (voicing, k, maths, knobs, length, t);
    // No coil steps yet (a length of 0): the ring alone. The coils' arrays go unread and unwritten.
    runRingAndCoils<Isa> (voicing, k, t, length, t, 0);
    shapeOscillators<Isa> (voicing, maths, length, t);
}

template <typename Isa>
bool ModulationModel::advance (const ModeVoicing& voicing, const BlockConstants& k,
                               const halvane::vecmath::VectorMath& maths,
                               const ParameterIntake::KnobChunk& knobs, int length,
                               const ParameterIntake::KnobChunk& nextKnobs, int nextLength,
                               const DelayLine& line, VoicePlacement& placement) noexcept
{
    Trajectory& t = trajectories[running];
    Trajectory& ahead = trajectories[1 - running];
    if (nextLength > 0)
        prepareOscillators<Isa> (voicing, k, maths, nextKnobs, nextLength, ahead);

    runRingAndCoils<Isa> (voicing, k, ahead, nextLength, t, length);
    if (nextLength > 0)
        shapeOscillators<Isa> (voicing, maths, nextLength, ahead);

    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
        flux[v] = t.coilFluxes[v][static_cast<size_t> (length - 1)];

    const bool readsPrecedeWrites = placeVoices<Isa> (voicing, k, maths, knobs, length, line, t, placement);
    running = 1 - running;
    return readsPrecedeWrites;
}

template <typename Isa>
void ModulationModel::advanceDrift (const ModeVoicing& voicing, const BlockConstants& k,
                                    const halvane::vecmath::VectorMath& maths, int length,
                                    Trajectory& t) noexcept
{
    if (!(voicing.driftDepth > 0.0f))
        return;

    // The phases run in locals: as members, each step would wait on the store of the one before.
    float phaseA = driftPhaseA;
    float phaseB = driftPhaseB;
    const float stepA = k.driftStepA;
    const float stepB = k.driftStepB;
    for (int i = 0; i < length; ++i)
    {
        wrapPhase (phaseA, stepA);
        wrapPhase (phaseB, stepB);
        t.driftSineA[i] = phaseA * EngineConstants::twoPi;
        t.driftSineB[i] = phaseB * EngineConstants::twoPi;
    }
    driftPhaseA = phaseA;
    driftPhaseB = phaseB;

    maths.sin (t.driftSineA.data(), t.driftSineA.data(), length);
    maths.sin (t.driftSineB.data(), t.driftSineB.data(), length);
}

template <typename Isa>
void ModulationModel::prepareOscillators (const ModeVoicing& voicing, const BlockConstants& k,
                                          const halvane::vecmath::VectorMath& maths,
                                          const ParameterIntake::KnobChunk& knobs, int length,
                                          Trajectory& t) noexcept
{
    advanceDrift<Isa> (voicing, k, maths, length, t);

    // While Current moves, each sample's power of it; standing still, the one kept.
    ChunkLayout::ChunkValues rateBases;
    if (std::all_of (knobs.current.begin(), knobs.current.begin() + length,
                     [this] (float c) { return juce::exactlyEqual (c, cachedCurrent); }))
    {
        std::fill_n (rateBases.begin(), length, cachedRateBase);
    }
    else
    {
        ChunkLayout::ChunkValues bases;
        bases.fill (rateBase);
        maths.pow (bases.data(), knobs.current.data(), rateBases.data(), length);
        cachedCurrent = knobs.current[static_cast<size_t> (length - 1)];
        cachedRateBase = rateBases[static_cast<size_t> (length - 1)];
    }

    // Each sample's field is also kept one place on, as the next sample's field before it.
    std::array<float, ChunkLayout::chunkLength + 1> before;
    before[0] = previousField;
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

        t.rate[i] = rate;
        t.h[i] = h;
        before[static_cast<size_t> (i + 1)] = h;
        t.steps[i] = k.dt * EngineConstants::twoPi * rate;
    }

    // The field's slope from the sample before (from itself where there is none yet), in a loop
    // of its own so that it runs in vector lanes.
    const float dt = k.dt;
    for (int i = 0; i < length; ++i)
    {
        const float previous = before[i] < 0.0f ? t.h[i] : before[i];
        t.fieldSlope[i] = (t.h[i] - previous) / dt;
    }
    previousField = t.h[static_cast<size_t> (length - 1)];
}

template <typename Isa>
void ModulationModel::shapeOscillators (const ModeVoicing& voicing, const halvane::vecmath::VectorMath& maths,
                                        int length, Trajectory& t) noexcept
{
    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
    {
        for (int i = 0; i < length; ++i)
            t.shapeRaw[v][i] = shapeDrive * t.position[v][i];
        maths.tanh (t.shapeRaw[v].data(), t.shapeRaw[v].data(), length);
    }
}

template <typename Isa>
void ModulationModel::induceVoltages (const ModeVoicing& voicing, const BlockConstants& k, int length,
                                      const Trajectory& t, ChunkLayout::VoiceChunk& inducedVoltage,
                                      ChunkLayout::VoiceChunk& fieldFlux) noexcept
{
    // Each coil sees a soft-clipped copy of its oscillator; its current opposes the flux change.
    const float turns = voicing.coilTurns;
    const float area = voicing.coilArea;
    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
    {
        const float ratio = k.rateRatio[v];
        for (int i = 0; i < length; ++i)
        {
            const auto n = static_cast<size_t> (i);
            fieldFlux[v][n] = fieldFluxOf (t, n, t.shapeRaw[v][n], area);
            inducedVoltage[v][n] = ModulationModel::inducedVoltage (t, n, ratio, t.shapeRaw[v][n],
                                                                    t.velocity[v][n], turns, area);
        }
    }
}

template <typename Isa>
void ModulationModel::runRingAndCoils (const ModeVoicing& voicing, const BlockConstants& k, Trajectory& ahead,
                                       int aheadLength, Trajectory& t, int length) noexcept
{
    // The ring's state, its coupling and its rates, and the coils' currents, stay in registers for
    // the whole chunk, every oscillator and every coil in a lane of its own. The ring's steps
    // (over the chunk ahead) and the coils' (over this one) do not depend on each other, so one
    // loop runs both chains side by side.
    const float resistance = voicing.coilResistance;
    const float inductance = voicing.coilInductance;
    const float turns = voicing.coilTurns;
    const float area = voicing.coilArea;
    const float dt = k.dt;
    ChunkLayout::withVoiceCount (
        voicing.voiceCount,
        [&] (auto voices)
        {
            constexpr size_t count = decltype (voices)::value;
            using Lanes = VoiceLanes::Lanes<Isa, count>;
            Lanes pos, vel, ratios, coilCurrents;
            VoiceLanes::load<count> (position, pos);
            VoiceLanes::load<count> (velocity, vel);
            VoiceLanes::load<count> (k.rateRatio, ratios);
            VoiceLanes::load<count> (current, coilCurrents);
            // Column l of the inverse: what oscillator l's position adds to each oscillator's
            // restoring term.
            std::array<Lanes, count> columns;
            for (size_t l = 0; l < count; ++l)
            {
                columns[l] = Lanes{};
                for (size_t r = 0; r < count; ++r)
                    columns[l][r] = inverse[r][l];
            }

            const auto stepRingAt = [&] (int i)
            { stepRing<Isa, count> (columns, ratios, ahead.steps[static_cast<size_t> (i)], pos, vel); };
            const auto stepCoils = [&] (const Lanes& induced)
            { coilCurrents = coilCurrents + (induced - coilCurrents * resistance) * dt / inductance; };

            const int both = std::min (aheadLength, length);
            const auto runRingOnly = [&]
            {
                VoiceLanes::forEachSample<count, Lanes, 0, 2> (
                    both, aheadLength, {}, {&ahead.position, &ahead.velocity},
                    [&] (int i, const std::array<Lanes, 0>&, std::array<Lanes, 2>& out)
                    {
                        stepRingAt (i);
                        out = {pos, vel};
                    });
            };

            // In vector lanes, each sample's induced voltages and coil fluxes are worked out
            // alongside its coil step, in the time the ring's chain leaves free. The baseline's
            // six voices (a float each) run them over the chunk voice by voice first, as there
            // each division of a sample would take one instruction per voice.
            if constexpr (!std::is_same_v<Lanes, VoiceLanes::Array<count>>)
            {
                const auto stepCoilsAt = [&] (int i, const Lanes& shapeRaw, const Lanes& oscillatorVelocity)
                {
                    const auto n = static_cast<size_t> (i);
                    const Lanes induced =
                        inducedVoltage (t, n, ratios, shapeRaw, oscillatorVelocity, turns, area);
                    stepCoils (induced);
                    return coilCurrents * inductance / turns + fieldFluxOf (t, n, shapeRaw, area);
                };
                VoiceLanes::forEachSample<count, Lanes, 2, 3> (
                    0, both, {&t.shapeRaw, &t.velocity}, {&ahead.position, &ahead.velocity, &t.coilFluxes},
                    [&] (int i, const std::array<Lanes, 2>& in, std::array<Lanes, 3>& out)
                    {
                        stepRingAt (i);
                        const Lanes coilFlux = stepCoilsAt (i, in[0], in[1]);
                        out = {pos, vel, coilFlux};
                    });
                runRingOnly();
                VoiceLanes::forEachSample<count, Lanes, 2, 1> (
                    both, length, {&t.shapeRaw, &t.velocity}, {&t.coilFluxes},
                    [&] (int i, const std::array<Lanes, 2>& in, std::array<Lanes, 1>& out)
                    { out = {stepCoilsAt (i, in[0], in[1])}; });
            }
            else
            {
                ChunkLayout::VoiceChunk induced, fieldFlux, currents;
                induceVoltages<Isa> (voicing, k, length, t, induced, fieldFlux);
#if defined(__GNUC__) || defined(__clang__)
                if constexpr (count == 6)
                {
                    runSixInHalves (k, ahead, aheadLength, induced, length, resistance, inductance, currents);
                    for (size_t v = 0; v < count; ++v)
                        for (int i = 0; i < length; ++i)
                            t.coilFluxes[v][i] = currents[v][i] * inductance / turns + fieldFlux[v][i];
                    return;
                }
#endif
                VoiceLanes::forEachSample<count, Lanes, 1, 3> (
                    0, both, {&induced}, {&ahead.position, &ahead.velocity, &currents},
                    [&] (int i, const std::array<Lanes, 1>& in, std::array<Lanes, 3>& out)
                    {
                        stepRingAt (i);
                        stepCoils (in[0]);
                        out = {pos, vel, coilCurrents};
                    });
                runRingOnly();
                VoiceLanes::forEachSample<count, Lanes, 1, 1> (
                    both, length, {&induced}, {&currents},
                    [&] (int, const std::array<Lanes, 1>& in, std::array<Lanes, 1>& out)
                    {
                        stepCoils (in[0]);
                        out = {coilCurrents};
                    });

                for (size_t v = 0; v < count; ++v)
                    for (int i = 0; i < length; ++i)
                        t.coilFluxes[v][i] = currents[v][i] * inductance / turns + fieldFlux[v][i];
            }

            VoiceLanes::store<count> (pos, position);
            VoiceLanes::store<count> (vel, velocity);
            VoiceLanes::store<count> (coilCurrents, current);
        });
}

#if defined(__GNUC__) || defined(__clang__)
HALVANE_STAGE_INLINE void ModulationModel::runSixInHalves (const BlockConstants& k, Trajectory& ahead,
                                                           int aheadLength,
                                                           const ChunkLayout::VoiceChunk& induced, int length,
                                                           float resistance, float inductance,
                                                           ChunkLayout::VoiceChunk& currents) noexcept
{
    // Six voices as one float each leave the compiler a scalar chain per oscillator, with the
    // state spilled; in two four-lane halves (the second half's last two lanes 0) every
    // oscillator's and every coil's operations are the same, a lane each.
    using Four = VoiceLanes::FourLanes;
    const auto half = [] (const ChunkLayout::VoiceValues& values, size_t first)
    {
        Four lanes{};
        for (size_t v = first; v < std::min<size_t> (first + 4, 6); ++v)
            lanes[v - first] = values[v];
        return lanes;
    };
    const auto keep = [] (const Four& low, const Four& high, ChunkLayout::VoiceValues& values)
    {
        for (size_t v = 0; v < 4; ++v)
            values[v] = low[v];
        for (size_t v = 4; v < 6; ++v)
            values[v] = high[v - 4];
    };

    Four posLow = half (position, 0), posHigh = half (position, 4);
    Four velLow = half (velocity, 0), velHigh = half (velocity, 4);
    const Four ratioLow = half (k.rateRatio, 0), ratioHigh = half (k.rateRatio, 4);
    Four currentLow = half (current, 0), currentHigh = half (current, 4);
    std::array<Four, 6> columnLow, columnHigh;
    for (size_t l = 0; l < 6; ++l)
    {
        columnLow[l] = Four{};
        columnHigh[l] = Four{};
        for (size_t r = 0; r < 4; ++r)
            columnLow[l][r] = inverse[r][l];
        for (size_t r = 4; r < 6; ++r)
            columnHigh[l][r - 4] = inverse[r][l];
    }

    const auto stepRingAt = [&] (size_t i)
    {
        Four uLow{}, uHigh{};
        for (size_t l = 0; l < 4; ++l)
        {
            uLow = uLow + columnLow[l] * posLow[l];
            uHigh = uHigh + columnHigh[l] * posLow[l];
        }
        for (size_t l = 4; l < 6; ++l)
        {
            uLow = uLow + columnLow[l] * posHigh[l - 4];
            uHigh = uHigh + columnHigh[l] * posHigh[l - 4];
        }
        const float step = ahead.steps[i];
        const Four stepLow = ratioLow * step, stepHigh = ratioHigh * step;
        velLow = velLow - stepLow * uLow;
        velHigh = velHigh - stepHigh * uHigh;
        posLow = posLow + stepLow * velLow;
        posHigh = posHigh + stepHigh * velHigh;
        for (size_t v = 0; v < 4; ++v)
        {
            ahead.position[v][i] = posLow[v];
            ahead.velocity[v][i] = velLow[v];
        }
        for (size_t v = 4; v < 6; ++v)
        {
            ahead.position[v][i] = posHigh[v - 4];
            ahead.velocity[v][i] = velHigh[v - 4];
        }
    };
    const float dt = k.dt;
    const auto stepCoilsAt = [&] (size_t i)
    {
        const Four inLow = {induced[0][i], induced[1][i], induced[2][i], induced[3][i]};
        const Four inHigh = {induced[4][i], induced[5][i], 0.0f, 0.0f};
        currentLow = currentLow + (inLow - currentLow * resistance) * dt / inductance;
        currentHigh = currentHigh + (inHigh - currentHigh * resistance) * dt / inductance;
        for (size_t v = 0; v < 4; ++v)
            currents[v][i] = currentLow[v];
        for (size_t v = 4; v < 6; ++v)
            currents[v][i] = currentHigh[v - 4];
    };

    const auto ringSteps = static_cast<size_t> (aheadLength);
    const auto coilSteps = static_cast<size_t> (length);
    const size_t both = std::min (ringSteps, coilSteps);
    for (size_t i = 0; i < both; ++i)
    {
        stepRingAt (i);
        stepCoilsAt (i);
    }
    for (size_t i = both; i < ringSteps; ++i)
        stepRingAt (i);
    for (size_t i = both; i < coilSteps; ++i)
        stepCoilsAt (i);

    keep (posLow, posHigh, position);
    keep (velLow, velHigh, velocity);
    keep (currentLow, currentHigh, current);
}
#endif

template <typename Isa>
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
        ChunkLayout::ChunkValues poleExponents, delaySamples;
        const float baseDelayMs = voicing.baseDelayMs[v];
        for (int i = 0; i < length; ++i)
        {
            const float ms = voiceDelayMs (t.coilFluxes[v][i], baseDelayMs);
            const float corner =
                std::min (k.bandLimitHz, bucketStages / ((ms + ms) * 0.001f) * bucketCornerFactor);
            poleExponents[i] = corner * -EngineConstants::twoPi / k.fs;
            delaySamples[i] = std::max (minimumDelaySamples, ms * 0.001f * k.fs);
        }

        // Every voice is placed, so that the loops run without branches; a silent voice's tap
        // and fraction go unread.
        auto& taps = placement.tapIndex[v];
        line.locateChunk (delaySamples.data(), length, taps.data(), placement.frac[v].data());

        // Without an early exit, and the weights in a loop of their own, so that both loops run
        // in vector lanes.
        auto& weights = placement.weights[v];
        for (int i = 0; i < length; ++i)
        {
            const float weight = voiceWeight (static_cast<int> (v), k.halfVoiceCount, knobs.induction[i]);
            weights[i] = weight > 0.0f ? weight : 0.0f;
        }
        int meetsWrites = 0;
        for (int i = 0; i < length; ++i)
            meetsWrites |=
                static_cast<int> ((weights[i] > 0.0f) & line.tapsMeetChunkWrites (taps[i], length));
        readsPrecedeWrites = readsPrecedeWrites && meetsWrites == 0;

        maths.exp (poleExponents.data(), placement.poles[v].data(), length);
        for (int i = 0; i < length; ++i)
            placement.poles[v][i] = placement.sounds (v, i) ? placement.poles[v][i] : 0.0f;
    }

    return readsPrecedeWrites;
}
