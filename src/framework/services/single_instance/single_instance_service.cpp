#include "single_instance_service.hpp"

#include <sys/statvfs.h>

#include <thread>

#include "framework/app_handle.hpp"
#include "framework/core.hpp"
#include "framework/log.hpp"
#include "framework/private_files.hpp"
#include "handover_sender.hpp"

namespace framework::services {

namespace {

constexpr const char* kTarget = "framework::single_instance";
// Covers the moment between the running instance taking the lock and listening.
constexpr std::chrono::milliseconds kConnectPatience{1000};
constexpr std::chrono::milliseconds kRetryPause{20};

// Whether this launch reached the running instance and so ends.
bool handed_over(HandoverOutcome outcome) {
    if (outcome == HandoverOutcome::Unconfirmed) log::warn(kTarget, "the running instance did not confirm the hand-over");
    return outcome == HandoverOutcome::Delivered || outcome == HandoverOutcome::Unconfirmed;
}

HandoverOutcome send_handover_to(const std::filesystem::path& socket, const std::string& text,
                                 std::chrono::milliseconds patience) {
    auto outcome = send_handover(socket, text, patience);
    if (outcome == HandoverOutcome::OtherUser) {
        log::warn(kTarget, "refused to hand over to {}: a process of another user listens there", socket.string());
    }
    return outcome;
}

// Hands over to the copy that holds the data folder's lock, through the socket it recorded
// there. The holder records it just after taking the lock, and a holder that ended may have
// left the socket of an earlier run: the file is read again until a copy answers.
HandoverOutcome send_handover_to_holder(const std::filesystem::path& lock_file, const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + kConnectPatience;
    for (;;) {
        if (std::string socket = recorded_in_lock(lock_file); !socket.empty()) {
            auto outcome = send_handover_to(socket, text, std::chrono::milliseconds(0));
            if (outcome != HandoverOutcome::NoListener) return outcome;
        }
        if (std::chrono::steady_clock::now() >= give_up) return HandoverOutcome::NoListener;
        std::this_thread::sleep_for(kRetryPause);
    }
}

bool on_read_only_file_system(const std::filesystem::path& folder) {
    struct statvfs info {};
    return statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

}  // namespace

SingleInstanceService::SingleInstanceService(SecondInstanceCallback callback, std::vector<std::string> arguments)
    : callback_(std::move(callback)), arguments_(std::move(arguments)) {}

SingleInstanceService::~SingleInstanceService() = default;

Result<ServiceStart> SingleInstanceService::start(const ApplicationHandle& app) {
    const std::string& identifier = app.config().identifier;
    auto folder = instance_runtime_dir(identifier);
    if (!folder) return folder.error();
    InstanceFiles files = instance_files(*folder, identifier);
    const std::string handover = encode_handover(current_working_directory(), arguments_);

    auto lock = InstanceLock::try_acquire(files.lock);
    if (!lock) return lock.error();
    const bool listens = lock->has_value();
    if (!listens) {
        if (handed_over(send_handover_to(files.socket, handover, kConnectPatience))) {
            return ServiceStart::EndProcess;
        }
        // Whether this launch may run at all is the data folder's lock to say.
    } else {
        lock_ = std::move(**lock);
    }

    auto data = hold_data_folder(app, listens ? files.socket.string() : std::string(), handover);
    if (!data) return data.error();
    if (*data == ServiceStart::EndProcess) return ServiceStart::EndProcess;
    if (!listens) {
        log::warn(kTarget, "another instance holds {} but cannot be reached; this one takes no hand-overs",
                  files.lock.string());
        return ServiceStart::Continue;
    }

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

Result<ServiceStart> SingleInstanceService::hold_data_folder(const ApplicationHandle& app, const std::string& socket,
                                                             const std::string& handover) {
    auto data_dir = app.app_data_dir();
    if (!data_dir) return ServiceStart::Continue;  // no data folder: nothing to share
    if (auto created = create_private_folders_or_fail(*data_dir); !created) {
        // Nothing can be kept there, and no sweep runs without the lock.
        log::warn(kTarget, "cannot tell whether another instance uses the data folder: {}", created.error_text());
        return ServiceStart::Continue;
    }
    const std::filesystem::path lock_file = instance_files(*data_dir, app.config().identifier).lock;
    auto lock = InstanceLock::try_acquire(lock_file);
    if (!lock && on_read_only_file_system(*data_dir)) {
        // No copy can change anything there, so there is nothing to guard: the start goes on,
        // to say what it cannot do without its data folder.
        log::warn(kTarget, "the data folder {} is on a read-only file system", data_dir->string());
        return ServiceStart::Continue;
    }
    // Two copies on one data folder would delete each other's recordings: one that cannot tell
    // whether it is alone there does not start.
    if (!lock) {
        return make_error("cannot tell whether another copy of " + app.config().product_name +
                          " uses the data folder " + data_dir->string() + ": " + lock.error_text());
    }
    if (!lock->has_value()) {
        if (handed_over(send_handover_to_holder(lock_file, handover))) return ServiceStart::EndProcess;
        return make_error(app.config().product_name + " is already running on the data folder " + data_dir->string() +
                          " but cannot be reached (the copy that holds " + lock_file.string() +
                          " does not answer); quit it, or end its process, and start again");
    }
    if (auto recorded = (*lock)->record(socket); !recorded) log::warn(kTarget, "{}", recorded.error_text());
    data_lock_ = std::move(**lock);
    return ServiceStart::Continue;
}

bool SingleInstanceService::handle(const std::string&, Invocation&) { return false; }

}  // namespace framework::services
