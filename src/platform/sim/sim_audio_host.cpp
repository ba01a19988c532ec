/*
 * Answers audio requests from a table of scripted devices and plays a test's queued buffers
 * through a real thread per stream. A request locks the host, waits in answered() while the host
 * hangs, and only then reads the table. build() creates a SimStream shared by the test, which
 * fills its queue, and a SimCaptureStream, whose thread empties it. Where both locks are needed
 * the host's is taken before the stream's; callbacks run with neither held. Devices and streams
 * keep a reference to the host, so it must outlive them.
 */
#include "platform/sim/sim_audio_host.hpp"

#include <chrono>
#include <utility>

#include "platform/server_wait.hpp"

namespace platform::sim {

namespace {

// Holds only the id and looks the device up anew on each call, so removing the device makes an
// existing handle fail from then on.
class SimDevice : public AudioDevice {
public:
    SimDevice(SimAudioHost& host, int id) : host_(host), id_(id) {}

    // Does not pass through answered(), so the name can still be read while the host hangs; the
    // same goes for the two configuration queries.
    framework::Result<std::string> name() const override {
        auto device = host_.device(id_);
        if (!device) return framework::make_error(kDeviceNotAvailableText);
        if (!device->name) return framework::make_error("device name is not readable");
        return *device->name;
    }
    framework::Result<StreamConfig> default_input_config() const override {
        auto device = host_.device(id_);
        if (!device) return framework::make_error(kDeviceNotAvailableText);
        if (!device->default_config) return framework::make_error("no default input configuration");
        return *device->default_config;
    }
    // An absent list is a failure, whereas an empty list is a successful answer with no ranges.
    framework::Result<std::vector<SupportedInputRange>> supported_input_configs() const override {
        auto device = host_.device(id_);
        if (!device) return framework::make_error(kDeviceNotAvailableText);
        if (!device->ranges) return framework::make_error("supported input configurations are not readable");
        return *device->ranges;
    }
    framework::Result<std::unique_ptr<CaptureStream>> build_input_stream(const StreamConfig& config,
                                                                         CaptureDataCallback on_data,
                                                                         CaptureErrorCallback on_error) override {
        return host_.build(id_, config, std::move(on_data), std::move(on_error));
    }

private:
    SimAudioHost& host_;
    int id_;
};

}  // namespace

// The capture thread of one sim stream: delivers queued buffers and errors while playing.
class SimCaptureStream : public CaptureStream {
public:
    SimCaptureStream(SimAudioHost& host, std::shared_ptr<SimStream> control, CaptureDataCallback on_data,
                     CaptureErrorCallback on_error, std::optional<std::string> play_failure)
        : host_(host),
          control_(std::move(control)),
          on_data_(std::move(on_data)),
          on_error_(std::move(on_error)),
          play_failure_(std::move(play_failure)) {
        // Started in the body, once the control block and the callbacks are in place, because
        // loop() uses them from this thread. It then sleeps until play().
        thread_ = std::thread([this] { loop(); });
    }

    // Stops the thread before anything it uses goes away. Items still queued are not delivered. It
    // must not run inside one of the stream's own callbacks, as the thread cannot join itself.
    ~SimCaptureStream() override {
        {
            // Set under the lock so that the thread cannot check its wait condition, miss the
            // change and then sleep through the notification.
            std::lock_guard lock(control_->mutex_);
            control_->stopping_ = true;
        }
        control_->wake_.notify_all();
        // Joined without the lock, which loop() needs to wake up and return.
        thread_.join();
        // The callbacks are dropped before destroyed_ is set, so whoever sees destroyed() answer
        // true knows that what they captured has been released.
        on_data_ = nullptr;
        on_error_ = nullptr;
        std::lock_guard lock(control_->mutex_);
        control_->destroyed_ = true;
        control_->wake_.notify_all();
    }

    // A hang is checked first, so a device with a scripted play failure still reports the time-out
    // if the host does not resume. On either failure playing_ stays unset and the queued buffers
    // stay where they are.
    framework::Result<void> play() override {
        if (!host_.play_answered()) return framework::make_error(backend_specific_error(kServerDidNotAnswerText));
        if (play_failure_) return framework::make_error(backend_specific_error(*play_failure_));
        {
            std::lock_guard lock(control_->mutex_);
            control_->playing_ = true;
        }
        control_->wake_.notify_all();
        return {};
    }

private:
    // Holds the stream's lock except while waiting and while a callback runs.
    void loop() {
        std::unique_lock lock(control_->mutex_);
        const std::size_t sample_bytes = sample_format_bytes(control_->config_.sample_format);
        while (true) {
            control_->wake_.wait(lock, [&] {
                // Stopping ends the wait whatever the queue holds. Otherwise an item must be there
                // and the stream must be playing and not held, so buffers pushed early or during a
                // hang pile up in order.
                return control_->stopping_ || (control_->playing_ && !control_->held_ && !control_->queue_.empty());
            });
            if (control_->stopping_) return;
            SimStream::Item item = std::move(control_->queue_.front());
            control_->queue_.pop_front();
            if (control_->ended_) {  // a stream that ended delivers nothing more
                // The dropped item is not counted as delivered, but the queue may now be empty,
                // which is what wait_delivered() waits for.
                control_->wake_.notify_all();
                continue;
            }
            // Marked before the callback, yet this error itself is still reported; only the items
            // after it are dropped.
            control_->ended_ = item.error && item.error->ended;
            // The item has already left the queue, so without this flag wait_delivered() could
            // return while its callback is still running.
            control_->busy_ = true;
            // Unlocked so that a callback may use the test's side of the stream, for example push
            // more bytes, without blocking on itself.
            lock.unlock();
            if (item.error) {
                on_error_(*item.error);
            } else {
                // The division drops an incomplete last sample: with 2-byte samples, 7 bytes are
                // passed on as 3. The data pointer is good only during the call, since the item
                // dies with this round of the loop.
                on_data_(CaptureBuffer{item.bytes.data(), item.bytes.size() / sample_bytes});
            }
            lock.lock();
            control_->busy_ = false;
            // Errors count too: two buffers and one error give 3.
            ++control_->delivered_;
            control_->wake_.notify_all();
        }
    }

    SimAudioHost& host_;
    std::shared_ptr<SimStream> control_;
    CaptureDataCallback on_data_;
    CaptureErrorCallback on_error_;
    std::optional<std::string> play_failure_;
    std::thread thread_;
};

bool SimStream::playing() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

bool SimStream::destroyed() const {
    std::lock_guard lock(mutex_);
    return destroyed_;
}

void SimStream::push_bytes(std::vector<uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Item{std::move(bytes), std::nullopt});
    }
    wake_.notify_all();
}

// Goes through the same queue as the buffers, so the error arrives after everything pushed before
// it.
void SimStream::inject_error(std::string description, bool ended) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Item{{}, CaptureStreamError{std::move(description), ended}});
    }
    wake_.notify_all();
}

// Needs an empty queue and no running callback, so items pushed during the wait are waited for as
// well. An empty queue answers true at once even if the stream never played; with items queued and
// no play() it times out. A destroyed stream answers false even when its queue is empty.
bool SimStream::wait_delivered(int timeout_ms) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&] { return destroyed_ || (queue_.empty() && !busy_); }) &&
           !destroyed_;
}

std::size_t SimStream::delivered_buffers() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

// Ids count up from 1 and are not reused, so a handle to a removed device cannot come to mean a
// later one.
int SimAudioHost::add_device(SimDeviceSpec device) {
    std::lock_guard lock(mutex_);
    int id = next_id_++;
    devices_[id] = std::move(device);
    order_.push_back(id);
    return id;
}

// Clears the default too if it was this device. Streams already built from it keep running; an
// unknown id changes nothing.
void SimAudioHost::remove_device(int id) {
    std::lock_guard lock(mutex_);
    devices_.erase(id);
    std::erase(order_, id);
    if (default_ == id) default_.reset();
}

void SimAudioHost::set_default(std::optional<int> id) {
    std::lock_guard lock(mutex_);
    default_ = id;
}

// Adds to the failures already waiting: "a" twice and then "b" once makes the next three answered
// enumerations fail with a, a and b.
void SimAudioHost::fail_enumeration(std::string text, int times) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < times; ++i) enumeration_failures_.push_back(text);
}

int SimAudioHost::enumerations() const {
    std::lock_guard lock(mutex_);
    return enumerations_;
}

std::vector<std::shared_ptr<SimStream>> SimAudioHost::streams() const {
    std::lock_guard lock(mutex_);
    return streams_;
}

std::shared_ptr<SimStream> SimAudioHost::last_stream() const {
    std::lock_guard lock(mutex_);
    return streams_.empty() ? nullptr : streams_.back();
}

// Holds back the existing streams as well as new requests. A callback already running is not
// interrupted.
void SimAudioHost::hang() {
    std::lock_guard lock(mutex_);
    hung_ = true;
    for (auto& stream : streams_) {
        std::lock_guard held(stream->mutex_);
        stream->held_ = true;
    }
}

void SimAudioHost::resume() {
    {
        std::lock_guard lock(mutex_);
        hung_ = false;
        for (auto& stream : streams_) {
            {
                std::lock_guard held(stream->mutex_);
                stream->held_ = false;
            }
            // Wakes the capture thread, which then works through what was pushed during the hang.
            stream->wake_.notify_all();
        }
    }
    resumed_.notify_all();
}

int SimAudioHost::unanswered() const {
    std::lock_guard lock(mutex_);
    return unanswered_;
}

// The wait releases the host's lock, so resume() can get in and the device table may change
// meanwhile; callers must look devices up only afterwards. A host that does not hang answers true
// even when the deadline has passed.
bool SimAudioHost::answered(std::unique_lock<std::mutex>& lock) {
    // Without a deadline each request gets its own 3000 ms. Under a ServerWaitDeadline of 500 ms,
    // a request that uses it all up leaves the next one to fail at once if the host still hangs.
    const auto deadline = ServerWaitDeadline::for_this_thread(kAnswerLimit);
    if (resumed_.wait_until(lock, deadline, [&] { return !hung_; })) return true;
    ++unanswered_;
    return false;
}

bool SimAudioHost::play_answered() {
    std::unique_lock lock(mutex_);
    return answered(lock);
}

// A time-out and a missing default both give null; only unanswered() tells them apart.
std::shared_ptr<AudioDevice> SimAudioHost::default_input_device() {
    std::unique_lock lock(mutex_);
    if (!answered(lock)) return nullptr;
    if (!default_ || !devices_.count(*default_)) return nullptr;
    return std::make_shared<SimDevice>(*this, *default_);
}

framework::Result<std::vector<std::shared_ptr<AudioDevice>>> SimAudioHost::input_devices() {
    std::unique_lock lock(mutex_);
    // Counted before the wait, so listings that time out or fail are included. A time-out leaves
    // the scripted failures for later listings.
    ++enumerations_;
    if (!answered(lock)) return framework::make_error(kServerDidNotAnswerText);
    if (!enumeration_failures_.empty()) {
        std::string text = enumeration_failures_.front();
        enumeration_failures_.pop_front();
        return framework::make_error(text);
    }
    std::vector<std::shared_ptr<AudioDevice>> devices;
    for (int id : order_) devices.push_back(std::make_shared<SimDevice>(*this, id));
    return devices;
}

framework::Result<std::unique_ptr<CaptureStream>> SimAudioHost::build(int id, const StreamConfig& config,
                                                                      CaptureDataCallback on_data,
                                                                      CaptureErrorCallback on_error) {
    std::unique_lock lock(mutex_);
    if (!answered(lock)) return framework::make_error(backend_specific_error(kServerDidNotAnswerText));
    auto it = devices_.find(id);
    if (it == devices_.end()) return framework::make_error(kDeviceNotAvailableText);
    if (it->second.build_failure) return framework::make_error(*it->second.build_failure);
    auto control = std::make_shared<SimStream>();
    // Set before the stream is shared and not changed afterwards, which is why config() and
    // device_name() read without a lock.
    control->config_ = config;
    control->device_name_ = it->second.name.value_or("");
    // The host keeps its share for good, so a test can still inspect a stream after its capture
    // side is destroyed.
    streams_.push_back(control);
    // Reading the flag also clears it, so one setting causes one hang.
    const bool hang_now = std::exchange(it->second.hang_after_build, false);
    std::unique_ptr<CaptureStream> stream = std::make_unique<SimCaptureStream>(
        *this, std::move(control), std::move(on_data), std::move(on_error), it->second.play_failure);
    if (hang_now) {
        // hang() takes the same non-recursive lock and would deadlock here otherwise. The new
        // stream is already in the list, so it is held too.
        lock.unlock();
        hang();
    }
    return stream;
}

// Returns a copy, so the caller can read it without the lock while the device is changed or
// removed.
std::optional<SimDeviceSpec> SimAudioHost::device(int id) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(id);
    if (it == devices_.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform::sim
