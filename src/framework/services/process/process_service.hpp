#pragma once
// The process-control service (key "process").
//
// Bridge commands ("plugin:process|<command>"), arguments and answers:
//   exit    {code?: integer (32-bit, default 0)} -> null, then the application ends with that code
//   restart {}                                   -> null, then a new copy starts and this one ends
// The answer is sent before the application ends; a page may not live to receive it.
#include <string>

#include "framework/service.hpp"

namespace framework::services {

class ProcessService : public Service {
public:
    ProcessService() = default;

    std::string key() const override { return "process"; }
    Result<ServiceStart> start(const ApplicationHandle& app) override;
    bool handle(const std::string& command, Invocation& invocation) override;
};

}  // namespace framework::services
