#include "common/runframe.h"
