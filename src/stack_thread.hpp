#pragma once
// A thread with a stack of a chosen size, run to its end: the start-up builds the application
// context on one with 8 MiB, more than the default a deep build may need.
#include <cstddef>
#include <functional>

#include "framework/result.hpp"

namespace app_lib {

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Runs `work` on a new thread whose stack holds `stack_bytes`, and waits for it to end.
// Fails with the system's error text when the thread cannot be created.
framework::Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace app_lib
