#include "editor/KnobSprite.h"
