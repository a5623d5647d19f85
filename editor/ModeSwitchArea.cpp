#include "editor/ModeSwitchArea.h"
