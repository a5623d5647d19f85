#include "editor/FootSwitchArea.h"
