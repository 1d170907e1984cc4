// Values of the tool's JSON forms that more than one form shares.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

// A figure as a JSON number, or null when it is not known (a launch whose
// end the journal does not hold, a door without a journal).
nlohmann::ordered_json numberOrNull(const std::optional<long long>& number);
