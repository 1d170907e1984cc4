#include "platform/fake_platform.h"
