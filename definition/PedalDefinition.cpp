#include "definition/PedalDefinition.h"

// The records are aggregates; this unit anchors them in the library and checks that they stay
// plain values that copy and move freely.
static_assert (std::is_copy_constructible_v<PedalDefinition>);
static_assert (std::is_nothrow_move_constructible_v<KnobSpec>);
