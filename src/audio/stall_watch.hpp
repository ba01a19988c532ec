#pragma once
// A capture stream that plays but delivers nothing has stalled: its sound server hangs (a
// stopped process) or its device stopped, and no error will ever come. Watched, such a stream is
// reported lost once it has been silent for the limit, as a stream that ended is, and what it
// delivers afterwards (a server that resumes hands over its backlog) is dropped: by then the
// user has been told that the recording ended, and nothing after that may join it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio_host.hpp"

namespace app_lib::audio {

// When a stream last delivered, whether a delivery runs, and whether it was reported lost. Shared
// by the stream's callbacks (on the capture thread) and its watch.
class StreamLiveness {
public:
    using Clock = std::chrono::steady_clock;

    void delivering(bool running) {
        busy_.store(running);
        last_.store(Clock::now().time_since_epoch().count());
    }
    // Silent for `limit`: no delivery runs and none ended within it.
    bool silent_for(Clock::duration limit) const {
        return !busy_.load() && Clock::now().time_since_epoch().count() - last_.load() >= limit.count();
    }
    // True only for the first caller: the one that reports the stream lost.
    bool end_once() { return !ended_.exchange(true); }
    bool ended() const { return ended_.load(); }

private:
    std::atomic<Clock::rep> last_{Clock::now().time_since_epoch().count()};
    std::atomic<bool> busy_{false};
    std::atomic<bool> ended_{false};
};

// The reason a stalled stream's loss carries, naming the limit.
std::string stall_reason(std::chrono::milliseconds limit);

// Wraps a built stream: once it plays, a thread of its own looks every so often whether it has
// been silent for `limit`, and then calls `on_stall` once (unless the stream was reported lost
// otherwise first). Ending the wrapper ends the watch, then the stream.
class StallWatchedStream : public platform::CaptureStream {
public:
    StallWatchedStream(std::unique_ptr<platform::CaptureStream> stream, std::shared_ptr<StreamLiveness> liveness,
                       std::chrono::milliseconds limit, std::function<void()> on_stall);
    ~StallWatchedStream() override;
    framework::Result<void> play() override;

private:
    void watch();

    std::unique_ptr<platform::CaptureStream> stream_;
    std::shared_ptr<StreamLiveness> liveness_;
    std::chrono::milliseconds limit_;
    std::function<void()> on_stall_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace app_lib::audio
