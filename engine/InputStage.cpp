#include "engine/InputStage.h"

void InputStage::prepare() noexcept
{
    lowpass = 0.0f;
    envelope = 0.0f;
}
