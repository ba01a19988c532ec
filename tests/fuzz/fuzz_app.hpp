#pragma once
// A headless application with the real command table and simulated platform backends, its
// data and configuration folders in a private temporary place.
#include <filesystem>
#include <memory>

#include "framework/headless/headless_runner.hpp"

namespace fuzz_support {

// A folder of this process's own in the temporary folder (TMPDIR), made with a name nobody can
// guess and removed with everything in it when the process ends normally. scripts/fuzz points
// TMPDIR at a folder it removes itself, for the runs that end in a crash report.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class FuzzApp {
public:
    FuzzApp();
    framework::headless::HeadlessRunner& runner() { return *runner_; }

private:
    TemporaryHome home_;  // outlives the application, which keeps files open in it
    std::unique_ptr<framework::headless::HeadlessRunner> runner_;
};

}  // namespace fuzz_support
