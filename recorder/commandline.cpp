#include "recorder/commandline.h"
