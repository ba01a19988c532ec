#pragma once
// The single-instance service (key "single-instance"; no bridge commands). The first
// instance holds the lock file and listens on the local socket; a later launch hands its
// working directory and arguments over ("cwd|arg0|arg1...") and its start answers
// ServiceStart::EndProcess, so that launch ends with code 0 before anything else starts.
// The running instance calls the callback on the event-loop thread for each hand-over.
//
// Two launches with different runtime folders (one started without XDG_RUNTIME_DIR, or from
// another session) would miss each other's lock and both run on the same data: so the first
// instance also holds a lock in the application data folder, and a launch that finds it held
// hands over to the socket its holder recorded there. That lock decides who runs on the data:
// a launch that cannot take it (held by a copy that does not answer, or something other than a
// regular file in its place) does not start, and says why. Only its holder may clean up files
// in the data folder that no one else seems to own (see holds_data_folder).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/service.hpp"
#include "handover_listener.hpp"
#include "instance_files.hpp"
#include "process_arguments.hpp"

namespace framework::services {

using SecondInstanceCallback =
    std::function<void(const ApplicationHandle& app, const std::vector<std::string>& args, const std::string& cwd)>;

class SingleInstanceService : public Service {
public:
    // `arguments` is what this process hands over when another instance runs.
    explicit SingleInstanceService(SecondInstanceCallback callback,
                                   std::vector<std::string> arguments = current_process_arguments());
    ~SingleInstanceService() override;

    std::string key() const override { return "single-instance"; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    bool handle(const std::string& command, Invocation& invocation) override;

    // Whether this process is the one instance working on the data folder. False only when
    // there is no data folder to hold (none configured, or it cannot be created).
    bool holds_data_folder() const { return data_lock_.has_value(); }

private:
    // Takes the data folder's lock and records `socket` there (empty: this instance does not
    // listen), or hands `handover` over to the instance that holds it; fails when neither can be.
    Result<ServiceStart> hold_data_folder(const ApplicationHandle& app, const std::string& socket, const std::string& handover);

    SecondInstanceCallback callback_;
    std::vector<std::string> arguments_;
    std::optional<InstanceLock> lock_;
    std::optional<InstanceLock> data_lock_;
    // Declared after the lock: the socket goes away before the lock is released.
    std::unique_ptr<HandoverListener> listener_;
};

}  // namespace framework::services
