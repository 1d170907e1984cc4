#include "initializer/initialization.h"
