/*
 * Drives an application from a test thread while its loop runs on a second thread. Bridge calls
 * and drain markers enter the loop through the backend's post(). Results return through futures:
 * one promise per call, and one shared future for the loop's outcome, which drain() polls and
 * wait() reads.
 */
#include "headless_runner.hpp"

#include "../core.hpp"

namespace framework::headless {

HeadlessRunner::HeadlessRunner(std::shared_ptr<HeadlessBackend> backend, App app)
    : backend_(std::move(backend)), app_(std::move(app)), finished_(outcome_.get_future().share()) {
    loop_ = std::thread([this] { outcome_.set_value(app_.run()); });
    drain();
}

HeadlessRunner::~HeadlessRunner() {
    backend_->exit_loop(0);
    if (loop_.joinable()) loop_.join();
}

std::future<Answer> HeadlessRunner::invoke(const std::string& label, const std::string& command, Payload payload) {
    // The responder's sink is a std::function, which must be copyable, so the move-only promise
    // sits behind a shared_ptr.
    auto answer = std::make_shared<std::promise<Answer>>();
    auto future = answer->get_future();
    auto core = app_.handle().core();
    Invocation invocation{command, std::move(payload), label, app_.handle(),
                          Responder([answer](Answer a) { answer->set_value(std::move(a)); })};
    // Calls arrive on the event-loop thread, as they do from a real web view.
    bool posted = backend_->post([core, invocation = std::move(invocation)]() mutable { core->invoke(std::move(invocation)); });
    if (!posted) answer->set_value(Answer{false, Json("the event loop is not running")});
    return future;
}

// Must not run on the loop thread: it would block the thread that has to produce the answer.
Answer HeadlessRunner::invoke_and_wait(const std::string& label, const std::string& command, Payload payload) {
    return invoke(label, command, std::move(payload)).get();
}

void HeadlessRunner::drain() {
    std::promise<void> done;
    auto reached = done.get_future();
    if (!backend_->post([&done] { done.set_value(); })) return;
    // The loop may end (a failed setup step) before reaching our marker.
    while (reached.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        if (finished_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return;
    }
}

Result<int> HeadlessRunner::wait() {
    // A thread can be joined once; this check lets the destructor run after wait().
    if (loop_.joinable()) loop_.join();
    return finished_.get();
}

}  // namespace framework::headless
