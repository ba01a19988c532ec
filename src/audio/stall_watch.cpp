#include "audio/stall_watch.hpp"

#include <algorithm>

#include "audio/text.hpp"

namespace app_lib::audio {

std::string stall_reason(std::chrono::milliseconds limit) {
    return "No audio came from the input for " + limit_text(limit) +
           ": the sound server or the device stopped answering";
}

StallWatchedStream::StallWatchedStream(std::unique_ptr<platform::CaptureStream> stream,
                                       std::shared_ptr<StreamLiveness> liveness, std::chrono::milliseconds limit,
                                       std::function<void()> on_stall)
    : stream_(std::move(stream)), liveness_(std::move(liveness)), limit_(limit), on_stall_(std::move(on_stall)) {}

StallWatchedStream::~StallWatchedStream() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) {
        // The loss it reported is handled elsewhere, never on the watch itself; should that ever
        // change, a watch cannot wait for its own end.
        if (watcher_.get_id() == std::this_thread::get_id()) {
            watcher_.detach();
        } else {
            watcher_.join();
        }
    }
    stream_.reset();
}

framework::Result<void> StallWatchedStream::play() {
    auto played = stream_->play();
    if (!played) return played;
    // The silence is counted from the start of play, not from the build.
    liveness_->delivering(false);
    watcher_ = std::thread([this] { watch(); });
    return played;
}

void StallWatchedStream::watch() {
    // A few looks per limit: the loss is reported at most a quarter of the limit late.
    const auto tick = std::max(std::chrono::milliseconds(10), limit_ / 4);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, tick, [&] { return stopping_; });
        if (stopping_) return;
        if (liveness_->ended()) return;
        if (liveness_->silent_for(limit_)) {
            if (liveness_->end_once()) on_stall_();
            return;
        }
    }
}

}  // namespace app_lib::audio
