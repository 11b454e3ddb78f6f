#include "sdk/tools/Zo_Primitives.h"
