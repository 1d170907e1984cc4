#include "tool/jsonvalues.h"

nlohmann::ordered_json numberOrNull(const std::optional<long long>& number) {
  if (number) return *number;
  return nullptr;
}
