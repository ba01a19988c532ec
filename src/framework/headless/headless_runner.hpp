#pragma once
// Runs a built application on the headless backend on a thread of its own, so a test can
// call into it as the pages and other threads would.
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "../builder.hpp"
#include "headless_backend.hpp"

namespace framework::headless {

class HeadlessRunner {
public:
    // Starts the loop (configured windows, then the setup step) and waits until it runs.
    HeadlessRunner(std::shared_ptr<HeadlessBackend> backend, App app);
    // Ends the loop with code 0 if it still runs, and joins it.
    ~HeadlessRunner();

    ApplicationHandle handle() const { return app_.handle(); }
    HeadlessBackend& backend() { return *backend_; }

    // Sends a bridge call as the page of `label` would, and answers what the page would receive.
    std::future<Answer> invoke(const std::string& label, const std::string& command, Payload payload);
    Answer invoke_and_wait(const std::string& label, const std::string& command, Payload payload);
    // Waits until the loop has run everything queued before this call.
    void drain();
    // The loop's outcome: the exit code, or the start-up failure. Waits for the loop to end.
    Result<int> wait();

private:
    std::shared_ptr<HeadlessBackend> backend_;
    App app_;
    std::promise<Result<int>> outcome_;
    std::shared_future<Result<int>> finished_;
    std::thread loop_;
};

}  // namespace framework::headless
