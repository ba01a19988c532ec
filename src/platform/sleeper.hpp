#pragma once
// Fixed pauses, behind an interface so tests can see them without waiting.
#include <chrono>
#include <thread>

namespace platform {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class SystemSleeper : public Sleeper {
public:
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace platform
