#pragma once
// Answering a service call from a command's outcome.
#include "framework/invocation.hpp"
#include "framework/result.hpp"

namespace framework::services {

// The value, or the error's display text as the rejection.
inline void respond(const Responder& responder, Result<Json> outcome) {
    if (outcome) {
        responder.resolve(std::move(*outcome));
    } else {
        responder.reject(outcome.error_text());
    }
}

// Commands that only act answer null when they succeed.
inline Result<Json> null_on_success(const Result<void>& done) {
    if (!done) return done.error();
    return Json(nullptr);
}

}  // namespace framework::services
