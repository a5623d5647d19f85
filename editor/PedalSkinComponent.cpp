#include "editor/PedalSkinComponent.h"
