#pragma once
// One JSON type on the native side: it keeps 64-bit integers exact and tells integers from
// fractions, which the command argument decoders rely on, and it keeps object members in the
// order they were written, so answers go out with their fields in the documented order.
#include <nlohmann/json.hpp>

#include <optional>

namespace framework {
using Json = nlohmann::ordered_json;
}

// An absent optional value is written as null, and null reads back as absent.
namespace nlohmann {
template <class T>
struct adl_serializer<std::optional<T>> {
    template <class BasicJson>
    static void to_json(BasicJson& json, const std::optional<T>& value) {
        if (value) {
            json = *value;
        } else {
            json = nullptr;
        }
    }
    template <class BasicJson>
    static void from_json(const BasicJson& json, std::optional<T>& value) {
        if (json.is_null()) {
            value.reset();
        } else {
            value = json.template get<T>();
        }
    }
};
}  // namespace nlohmann
