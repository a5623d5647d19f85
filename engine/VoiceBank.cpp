#include "engine/VoiceBank.h"

void VoiceBank::prepare() noexcept
{
    toneStage1.fill (0.0f);
    toneStage2.fill (0.0f);
    envelope.fill (0.0f);
    deemphasisState.fill (0.0f);
}
