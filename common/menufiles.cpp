#include "common/menufiles.h"
