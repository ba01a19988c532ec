#pragma once
// One call over the command bridge: its name, its arguments, the calling window and a
// responder that takes exactly one answer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app_handle.hpp"
#include "json.hpp"

namespace framework {

// A JSON value, or the raw bytes a page may send instead of an arguments object.
using Payload = std::variant<Json, std::vector<uint8_t>>;

struct Answer {
    bool ok = true;
    Json value;  // the result, or the error text as a JSON string
};

class Responder {
public:
    using Sink = std::function<void(Answer)>;
    explicit Responder(Sink sink);

    // Only the first answer goes out; later ones are dropped with a warning in the log.
    void resolve(Json value) const;
    void reject(std::string error) const;
    bool answered() const;

private:
    struct Shared {
        Sink sink;
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<Shared> shared_;
};

struct Invocation {
    std::string command;
    Payload payload;
    std::string window_label;  // the window that holds the calling web view
    ApplicationHandle app;
    Responder responder;

    // The arguments object, or null when the payload is raw bytes or not an object.
    const Json* arguments() const;
};

}  // namespace framework
