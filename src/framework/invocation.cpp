#include "invocation.hpp"

namespace framework {

Responder::Responder(Sink sink) : shared_(std::make_shared<Shared>()) { shared_->sink = std::move(sink); }

void Responder::resolve(Json value) const {
    if (shared_->answered.exchange(true)) return;
    shared_->sink(Answer{true, std::move(value)});
}

void Responder::reject(std::string error) const {
    if (shared_->answered.exchange(true)) return;
    shared_->sink(Answer{false, Json(std::move(error))});
}

bool Responder::answered() const { return shared_->answered.load(); }

const Json* Invocation::arguments() const {
    const Json* json = std::get_if<Json>(&payload);
    return json && json->is_object() ? json : nullptr;
}

}  // namespace framework
