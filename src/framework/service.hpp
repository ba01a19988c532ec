#pragma once
// A platform service: started in registration order when the application is built, and
// answering its own "plugin:<key>|<command>" calls on the bridge.
#include <string>

#include "result.hpp"

namespace framework {

class ApplicationHandle;
struct Invocation;

enum class ServiceStart {
    Continue,
    EndProcess,  // another instance took over: end with exit code 0 before anything else starts
};

class Service {
public:
    virtual ~Service() = default;
    // The key of its bridge commands ("sql" for "plugin:sql|select").
    virtual std::string key() const = 0;
    virtual Result<ServiceStart> start(const ApplicationHandle& app) = 0;
    // Answers a call of this service; false when it has no command of that name.
    virtual bool handle(const std::string& command, Invocation& invocation) = 0;
    // Runs on the event-loop thread after the loop started, before the setup step.
    virtual void on_loop_started(const ApplicationHandle& app) { (void)app; }
};

}  // namespace framework
