// Values of the tool's JSON forms that more than one form shares.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// A figure as a JSON number, or null when it is not known (a launch whose
// end the journal does not hold, a door without a journal).
nlohmann::ordered_json numberOrNull(const std::optional<long long>& number);

// The dumped JSON with DEL, the C1 controls and the bidirectional controls
// in its strings written as \uXXXX. The dump escapes C0 alone; the others
// it leaves as they are, and a terminal shown the JSON takes a CSI (U+009B)
// as it takes ESC [. What a program reads back is the same text.
std::string withControlsEscaped(const std::string& json);
