// Placeholder until the gaze kit lands.
#include "gaze/Gaze.h"
