#pragma once
// A scriptable audio host for tests: devices with their names, configurations and failures,
// enumeration failures per attempt, and streams whose buffers a test pushes onto a real
// capture thread (one per stream), with injected stream errors.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_host.hpp"

namespace platform::sim {

struct SimDeviceSpec {
    std::optional<std::string> name;  // none: the name cannot be read
    std::optional<StreamConfig> default_config;  // none: no default configuration
    std::optional<std::vector<SupportedInputRange>> ranges;  // none: the list cannot be read
    std::optional<std::string> build_failure;  // the whole failure text of a stream build
    std::optional<std::string> play_failure;   // the platform text of a failed play
    bool hang_after_build = false;  // the server hangs (hang()) once the next stream of it was built
};

// The test's side of one stream.
class SimStream {
public:
    StreamConfig config() const { return config_; }
    std::string device_name() const { return device_name_; }
    bool playing() const;
    bool destroyed() const;
    // Queues one buffer of raw bytes for the capture thread (delivered once the stream plays).
    void push_bytes(std::vector<uint8_t> bytes);
    template <class T>
    void push(const std::vector<T>& samples) {
        std::vector<uint8_t> bytes(samples.size() * sizeof(T));
        if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
        push_bytes(std::move(bytes));
    }
    // Makes the capture thread report a stream error; once it reported one that `ended` the
    // stream (its device went away), it delivers nothing more.
    void inject_error(std::string description, bool ended = false);
    // Waits until everything queued so far has been delivered (false on time-out or when the
    // stream is gone first).
    bool wait_delivered(int timeout_ms = 5000);
    // Callbacks that ran so far.
    std::size_t delivered_buffers() const;

private:
    friend class SimAudioHost;
    friend class SimCaptureStream;
    struct Item {
        std::vector<uint8_t> bytes;
        std::optional<CaptureStreamError> error;
    };
    StreamConfig config_;
    std::string device_name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    bool playing_ = false;
    bool held_ = false;  // its sound server hangs: nothing is delivered until it resumes
    bool stopping_ = false;
    bool destroyed_ = false;
    bool busy_ = false;
    bool ended_ = false;
    std::size_t delivered_ = 0;
};

class SimAudioHost : public AudioHost {
public:
    // Adds a device at the end of the host's order; answers its id.
    int add_device(SimDeviceSpec device);
    void remove_device(int id);
    void set_default(std::optional<int> id);
    // The next `times` enumerations fail with `text`.
    void fail_enumeration(std::string text, int times = 1);
    int enumerations() const;

    // The sound server stops answering, as a stopped process does: every request (listing, the
    // default device, a stream's build and play) waits until resume() or until the calling
    // thread's deadline (platform/server_wait.hpp; kAnswerLimit without one) and then fails as
    // the real host does; playing streams deliver nothing, and keep what is pushed meanwhile for
    // the resume, as a server hands over its backlog.
    static constexpr std::chrono::milliseconds kAnswerLimit{3000};
    void hang();
    void resume();
    // Requests that waited for a hung server until their limit.
    int unanswered() const;

    // Streams built so far, oldest first.
    std::vector<std::shared_ptr<SimStream>> streams() const;
    std::shared_ptr<SimStream> last_stream() const;

    std::shared_ptr<AudioDevice> default_input_device() override;
    framework::Result<std::vector<std::shared_ptr<AudioDevice>>> input_devices() override;

    // Used by the sim devices.
    framework::Result<std::unique_ptr<CaptureStream>> build(int id, const StreamConfig& config,
                                                            CaptureDataCallback on_data, CaptureErrorCallback on_error);
    std::optional<SimDeviceSpec> device(int id) const;
    // With `lock` held on the host: waits while the server hangs; false when the limit came first.
    bool answered(std::unique_lock<std::mutex>& lock);
    // The same for a stream's play, which takes the host's lock itself.
    bool play_answered();

private:
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    bool hung_ = false;
    int unanswered_ = 0;
    std::map<int, SimDeviceSpec> devices_;
    std::vector<int> order_;
    std::optional<int> default_;
    int next_id_ = 1;
    std::deque<std::string> enumeration_failures_;
    int enumerations_ = 0;
    std::vector<std::shared_ptr<SimStream>> streams_;
};

}  // namespace platform::sim
