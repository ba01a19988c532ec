/*
 * Carries either a value or an Error out of a function, with success tested through ok() or the
 * bool conversion. Both constructors are implicit, so a function can simply return its value or
 * make_error(...). Callers must test before reading either side, and nodiscard makes the compiler
 * warn when a result is dropped.
 */
#pragma once
// Failures are values: every framework operation answers its result or an Error whose
// display text is what callers pass on unchanged.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace framework {

struct Error {
    std::string message;
    const std::string& display() const { return message; }
};

template <class T>
class [[nodiscard]] Result {
public:
    // Choosing the alternative by index keeps conversions between T and Error from selecting the
    // wrong one.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_variant_access when the result holds an Error.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    // On a temporary the value is moved out, which also allows move-only types.
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const Error& error() const { return std::get<1>(state_); }
    const std::string& error_text() const { return error().message; }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    // A default-constructed result is success, so `return {};` reports it.
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Valid only after a failure: dereferencing the empty optional is undefined behaviour.
    const Error& error() const { return *error_; }
    const std::string& error_text() const { return error_->message; }

private:
    std::optional<Error> error_;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace framework
