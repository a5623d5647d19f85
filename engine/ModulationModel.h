#pragma once

#include "engine/BlockConstants.h"
#include "engine/DelayLine.h"
#include "engine/ParameterIntake.h"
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
        ChunkLayout::VoiceFlags sounding;
        ChunkLayout::VoiceChunk weights, poles, frac;
        std::array<std::array<int, ChunkLayout::chunkLength>, maxVoices> tapIndex;
    };

    /** Clears coil currents, fluxes, the field history and the drift; the next mode selected loads
        its start phases. */
    void prepare() noexcept;

    /** Loads the mode's oscillator start phases when the mode differs from the one applied. */
    void selectMode (const ModeVoicing& voicing, int mode) noexcept;

    /** The inverse of the ring's coupling matrix for an Induction value, kept for the block. */
    void buildCouplingInverse (const ModeVoicing& voicing, float induction) noexcept;

    /** Advances the model over one chunk and places the voices for it against the line as it
        stands before the chunk's writes. True when no voice reads a slot that the chunk itself
        writes, so that the chunk's reads may all run before its writes. */
    bool advance (const ModeVoicing& voicing, const BlockConstants& k,
                  const halvane::vecmath::VectorMath& maths, const ParameterIntake::KnobChunk& knobs,
                  int length, const DelayLine& line, VoicePlacement& placement) noexcept;

    /** The delay a voice reads at for its coil's flux per turn. */
    static float voiceDelayMs (float coilFlux, float baseDelayMs) noexcept
    {
        return std::max (minimumDelayMs, coilFlux * fluxToMilliseconds + baseDelayMs);
    }

    /** The weight of voice k (0 = silent) for a voice count and an Induction value. */
    static float voiceWeight (int voice, float halfVoiceCount, float induction) noexcept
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
    struct Trajectory;

    void advanceDrift (const ModeVoicing& voicing, const BlockConstants& k,
                       const halvane::vecmath::VectorMath& maths, int length, Trajectory& t) noexcept;
    void advanceOscillators (const ModeVoicing& voicing, const BlockConstants& k,
                             const halvane::vecmath::VectorMath& maths,
                             const ParameterIntake::KnobChunk& knobs, int length, Trajectory& t) noexcept;
    void advanceCoils (const ModeVoicing& voicing, const BlockConstants& k, int length,
                       Trajectory& t) noexcept;
    static bool placeVoices (const ModeVoicing& voicing, const BlockConstants& k,
                             const halvane::vecmath::VectorMath& maths,
                             const ParameterIntake::KnobChunk& knobs, int length, const DelayLine& line,
                             const Trajectory& t, VoicePlacement& placement) noexcept;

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
