#pragma once
// One JSON type on the native side: it keeps 64-bit integers exact and tells integers
// from fractions, which the command argument decoders rely on.
#include <nlohmann/json.hpp>

namespace framework {
using Json = nlohmann::json;
}
