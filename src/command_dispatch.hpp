#pragma once
// The pieces every entry of the command table is built from: decode the arguments in table
// order (stopping at the first failure), call the body, and answer its result exactly once.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "command_args.hpp"
#include "framework/invocation.hpp"

namespace app_lib::commands {

using framework::Invocation;

template <class Kind>
struct Arg {
    std::string_view key;
};

namespace detail {

template <class Kind>
bool decode_one(const ArgSource& source, const Arg<Kind>& arg, std::optional<typename Kind::type>& slot,
                std::string& error) {
    auto decoded = Kind::decode(source, arg.key);
    if (!decoded) {
        error = decoded.error_text();
        return false;
    }
    slot.emplace(std::move(decoded.value()));
    return true;
}

template <class Body, class... Kinds, std::size_t... I>
void decode_then_call(Invocation& call, Body& body, const std::tuple<Arg<Kinds>...>& args, std::index_sequence<I...>) {
    [[maybe_unused]] ArgSource source{call.command, call.arguments()};
    std::tuple<std::optional<typename Kinds::type>...> values;
    [[maybe_unused]] std::string error;
    // The fold over && stops at the first argument that fails to decode.
    bool decoded = (decode_one(source, std::get<I>(args), std::get<I>(values), error) && ...);
    if (!decoded) {
        call.responder.reject(error);
        return;
    }
    body(std::move(*std::get<I>(values))...);
}

}  // namespace detail

// Decodes `args` in order from the call's payload and calls `body` with the values; the first
// argument that fails is answered as the bridge's argument error and the body is not called.
template <class Body, class... Kinds>
void with_args(Invocation& call, Body&& body, Arg<Kinds>... args) {
    detail::decode_then_call(call, body, std::tuple<Arg<Kinds>...>(args...), std::index_sequence_for<Kinds...>{});
}

// Answers a body's result: its value as JSON (null for none), or its error text.
template <class T>
void answer(const Invocation& call, framework::Result<T> result) {
    if (!result) {
        call.responder.reject(result.error_text());
        return;
    }
    if constexpr (std::is_void_v<T>) {
        call.responder.resolve(nullptr);
    } else {
        call.responder.resolve(Json(std::move(result.value())));
    }
}

template <class T>
void answer_value(const Invocation& call, T&& value) {
    call.responder.resolve(Json(std::forward<T>(value)));
}

// The managed state a command takes; answers the framework's state error when it is missing.
template <class State>
std::shared_ptr<State> take_state(const Invocation& call, std::string_view parameter) {
    auto state = call.app.state<State>();
    if (!state) {
        call.responder.reject(std::string("state not managed for field `") + std::string(parameter) +
                              "` on command `" + call.command + "`");
    }
    return state;
}

}  // namespace app_lib::commands
