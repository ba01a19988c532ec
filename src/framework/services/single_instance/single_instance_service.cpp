#include "single_instance_service.hpp"

#include "framework/app_handle.hpp"
#include "framework/core.hpp"
#include "framework/log.hpp"
#include "handover_sender.hpp"

namespace framework::services {

namespace {

constexpr const char* kTarget = "framework::single_instance";
// Covers the moment between the running instance taking the lock and listening.
constexpr std::chrono::milliseconds kConnectPatience{1000};

}  // namespace

SingleInstanceService::SingleInstanceService(SecondInstanceCallback callback, std::vector<std::string> arguments)
    : callback_(std::move(callback)), arguments_(std::move(arguments)) {}

SingleInstanceService::~SingleInstanceService() = default;

Result<ServiceStart> SingleInstanceService::start(const ApplicationHandle& app) {
    const std::string& identifier = app.config().identifier;
    auto folder = instance_runtime_dir(identifier);
    if (!folder) return folder.error();
    InstanceFiles files = instance_files(*folder, identifier);

    auto lock = InstanceLock::try_acquire(files.lock);
    if (!lock) return lock.error();
    if (!lock->has_value()) {
        auto outcome = send_handover(files.socket, encode_handover(current_working_directory(), arguments_),
                                     kConnectPatience);
        switch (outcome) {
            case HandoverOutcome::Delivered: return ServiceStart::EndProcess;
            case HandoverOutcome::Unconfirmed:
                log::warn(kTarget, "the running instance did not confirm the hand-over");
                return ServiceStart::EndProcess;
            case HandoverOutcome::NoListener:
                // The other instance cannot be reached: start normally, without listening.
                log::warn(kTarget, "another instance holds the lock but does not listen; starting anyway");
                return ServiceStart::Continue;
        }
    }
    lock_ = std::move(**lock);

    std::weak_ptr<AppCore> weak_core = app.core();
    auto listener = HandoverListener::start(files.socket, [weak_core, callback = callback_](Handover handover) {
        auto core = weak_core.lock();
        if (!core || !callback) return;
        // Posted, not awaited: the loop may not run yet, or may be ending.
        core->backend().post([weak_core, callback, handover = std::move(handover)] {
            if (auto running = weak_core.lock()) callback(running->handle(), handover.args, handover.cwd);
        });
    });
    if (!listener) return listener.error();
    listener_ = std::move(*listener);
    return ServiceStart::Continue;
}

bool SingleInstanceService::handle(const std::string&, Invocation&) { return false; }

}  // namespace framework::services
