#pragma once
// Reading the arguments object of a service call. Every reader answers the value or the
// text that the call is rejected with, so a bad argument never reaches the service's work.
#include <cstdint>
#include <string>

#include "framework/invocation.hpp"
#include "framework/json.hpp"
#include "framework/result.hpp"

namespace framework::services {

class Arguments {
public:
    explicit Arguments(const Invocation& invocation);

    Result<std::string> string(const char* key) const;
    Result<int64_t> integer(const char* key) const;
    Result<uint64_t> unsigned_integer(const char* key) const;
    Result<double> number(const char* key) const;  // finite
    // Any JSON value; absent counts as null.
    Json value(const char* key) const;
    // An array; absent or null counts as empty.
    Result<Json> array_or_empty(const char* key) const;
    // An object; absent or null counts as empty.
    Result<Json> object_or_empty(const char* key) const;

    bool has(const char* key) const;
    Error invalid(const char* key, const char* expected) const;

private:
    const Json* field(const char* key) const;

    std::string command_;
    const Json* object_;
};

}  // namespace framework::services
