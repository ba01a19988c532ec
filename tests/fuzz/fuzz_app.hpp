#pragma once
// A headless application with the real command table and simulated platform backends, its
// data and configuration folders in a private temporary place.
#include <memory>

#include "framework/headless/headless_runner.hpp"

namespace fuzz_support {

class FuzzApp {
public:
    FuzzApp();
    framework::headless::HeadlessRunner& runner() { return *runner_; }

private:
    std::unique_ptr<framework::headless::HeadlessRunner> runner_;
};

}  // namespace fuzz_support
