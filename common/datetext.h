// The date text of the system: "MM-DD-YYYY", as the statistics file and
// every menu carry it. Apart from the other texts because the run frame
// keeps today's date as a text, while the texts' own operations raise
// their failures through the run frame.
#pragma once

#include <string>

#include "platform/platform.h"

// "MM-DD-YYYY".
std::string dateTextOf(const CalendarDate& date);
