#pragma once
// How argument decoders name a JSON value they did not expect, in their error texts:
// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"a\"",
// "sequence", "map".
#include <string>

#include "framework/json.hpp"

namespace app_lib {

std::string describe_unexpected(const framework::Json& value);

}  // namespace app_lib
