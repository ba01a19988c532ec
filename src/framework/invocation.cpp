#include "invocation.hpp"

#include "log.hpp"

namespace framework {

namespace {

// A second answer is a fault of the command that gave it: the page already has the first.
void note_dropped_answer() { log::warn("framework::bridge", "A command answered twice; the second answer is dropped"); }

}  // namespace

Responder::Responder(Sink sink) : shared_(std::make_shared<Shared>()) { shared_->sink = std::move(sink); }

void Responder::resolve(Json value) const {
    if (shared_->answered.exchange(true)) return note_dropped_answer();
    shared_->sink(Answer{true, std::move(value)});
}

void Responder::reject(std::string error) const {
    if (shared_->answered.exchange(true)) return note_dropped_answer();
    shared_->sink(Answer{false, Json(std::move(error))});
}

bool Responder::answered() const { return shared_->answered.load(); }

const Json* Invocation::arguments() const {
    const Json* json = std::get_if<Json>(&payload);
    return json && json->is_object() ? json : nullptr;
}

}  // namespace framework
