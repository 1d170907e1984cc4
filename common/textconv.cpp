#include "common/textconv.h"
