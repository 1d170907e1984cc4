#include "recorder/recording.h"
