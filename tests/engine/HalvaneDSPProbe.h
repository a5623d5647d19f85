#pragma once

#include "engine/HalvaneDSP.h"

/** Read access to the engine's running state for the tests. */
class HalvaneDSPProbe
{
public:
    explicit HalvaneDSPProbe (HalvaneDSP& e) : engine (e) {}

    int delayLength() const { return engine.delayLength; }
    int writeIndex() const { return engine.writeIndex; }
    const std::vector<float>& delayLine() const { return engine.delayLine; }
    float oscPosition (int voice) const { return engine.oscPosition[static_cast<size_t> (voice)]; }
    float oscVelocity (int voice) const { return engine.oscVelocity[static_cast<size_t> (voice)]; }
    float coilCurrent (int voice) const { return engine.coilCurrent[static_cast<size_t> (voice)]; }
    float coilFlux (int voice) const { return engine.coilFlux[static_cast<size_t> (voice)]; }
    float couplingInverse (int row, int col) const
    {
        return engine.couplingInverse[static_cast<size_t> (row)][static_cast<size_t> (col)];
    }
    int appliedMode() const { return engine.appliedMode; }
    float parameterSlot (int index) const { return engine.parameterSlots[static_cast<size_t> (index)]; }

    /** The smoother of knob 0..4 (field, current, flux, induction, mix). */
    const juce::SmoothedValue<float>& smoother (int knob) const
    {
        const HalvaneDSP::Smoother* smoothers[] = {&engine.fieldSmoother, &engine.currentSmoother,
                                                   &engine.fluxSmoother, &engine.inductionSmoother,
                                                   &engine.mixSmoother};
        return *smoothers[knob];
    }

    /** Steps a copy of a smoother after it was given a new target; returns the ramp's length. */
    static int rampLength (juce::SmoothedValue<float> smoother, float newTarget)
    {
        smoother.setTargetValue (newTarget);
        int steps = 0;
        while (smoother.isSmoothing())
        {
            smoother.getNextValue();
            ++steps;
        }
        return steps;
    }

    void buildCouplingInverse (int mode, float induction)
    {
        engine.buildCouplingInverse (HalvaneDSP::modeVoicings[static_cast<size_t> (mode)], induction);
    }

private:
    HalvaneDSP& engine;
};
