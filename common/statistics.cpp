#include "common/statistics.h"
