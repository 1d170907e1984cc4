#include "common/runlock.h"
