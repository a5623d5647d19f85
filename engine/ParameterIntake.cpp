#include "engine/ParameterIntake.h"

namespace
{
// Field, Current, Flux, Induction, Mix.
constexpr double rampSeconds[ParameterIntake::numKnobs] = {0.04, 0.15, 0.05, 0.08, 0.03};
} // namespace

void ParameterIntake::prepare (double sampleRate)
{
    for (size_t knob = 0; knob < smoothers.size(); ++knob)
        smoothers[knob].reset (sampleRate, rampSeconds[knob]);

    snapPending = true;
}

void ParameterIntake::setParameter (int index, float value) noexcept
{
    if (static_cast<unsigned int> (index) < static_cast<unsigned int> (numParameters))
        slots[static_cast<size_t> (index)] = value;
}

void ParameterIntake::takeParameters() noexcept
{
    for (size_t knob = 0; knob < smoothers.size(); ++knob)
    {
        if (snapPending)
            smoothers[knob].setCurrentAndTargetValue (slots[knob]);
        else
            smoothers[knob].setTargetValue (slots[knob]);
    }

    snapPending = false;
}

void ParameterIntake::readChunk (int length, KnobChunk& knobs) noexcept
{
    ChunkLayout::ChunkValues* values[] = {&knobs.field, &knobs.current, &knobs.flux, &knobs.induction,
                                          &knobs.mix};

    for (size_t knob = 0; knob < smoothers.size(); ++knob)
    {
        auto& smoother = smoothers[knob];
        auto& out = *values[knob];

        // A smoother that has reached its target returns the target from then on. The whole array
        // takes it, whatever the length: a fill of fixed size is a few unrolled vector stores, and
        // the slots past the length go unread.
        if (!smoother.isSmoothing())
        {
            out.fill (smoother.getTargetValue());
            continue;
        }

        for (int i = 0; i < length; ++i)
            out[static_cast<size_t> (i)] = smoother.getNextValue();
    }
}
