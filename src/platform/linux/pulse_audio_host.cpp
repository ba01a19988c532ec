#include "platform/linux/pulse_audio_host.hpp"

#include <atomic>
#include <chrono>
#include <optional>

#include "platform/linux/capture_gap_report.hpp"
#include "platform/linux/pulse_library.hpp"
#include "platform/server_wait.hpp"

namespace platform::linux_backend {

namespace {

constexpr const char* kClientName = "ZARN Voice";

// libpulse's functions: everything below calls them only after a connection or a stream opened
// the library. Kept once, since the capture callback calls them for every fragment.
const PulseLibrary& pulse() {
    static const PulseLibrary* const library = pulse_library().value();
    return *library;
}

// Every wait on the server ends at the calling thread's deadline (ServerWaitDeadline), or this
// long after it began without one. A local server answers in milliseconds: only one that hangs
// (a stopped process, a stuck daemon) lets it pass.
constexpr auto kAnswerLimit = std::chrono::seconds(3);

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pulse().threaded_mainloop_lock(loop_); }
    ~LoopLock() { pulse().threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// A threaded main loop with a connected context. Every method but the constructor's
// connection runs with the loop locked by the caller (LoopLock).
class PulseConnection {
public:
    PulseConnection() = default;
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects to the default server; answers the server's reason on failure, or that it did not
    // answer in time.
    framework::Result<void> connect() {
        if (auto library = pulse_library(); !library) return library.error();
        loop_ = pulse().threaded_mainloop_new();
        if (!loop_) return framework::make_error("cannot create the PulseAudio main loop");
        context_ = pulse().context_new(pulse().threaded_mainloop_get_api(loop_), kClientName);
        if (!context_) return framework::make_error("cannot create a PulseAudio context");
        pulse().context_set_state_callback(context_, &PulseConnection::on_context_state, this);
        if (pulse().context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return framework::make_error(pulse().strerror(pulse().context_errno(context_)));
        }
        if (pulse().threaded_mainloop_start(loop_) < 0) return framework::make_error("cannot start the PulseAudio main loop");
        started_ = true;
        LoopLock lock(loop_);
        pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
        const bool settled = wait_until([&] {
            state = pulse().context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!settled) return framework::make_error(kServerDidNotAnswerText);
        if (state != PA_CONTEXT_READY) return framework::make_error(pulse().strerror(pulse().context_errno(context_)));
        return {};
    }

    // Only sends and closes, never waits for the server: a hung one cannot hold up a stop.
    ~PulseConnection() {
        if (loop_ && started_) pulse().threaded_mainloop_lock(loop_);
        if (stream_) {
            pulse().stream_set_read_callback(stream_, nullptr, nullptr);
            pulse().stream_set_state_callback(stream_, nullptr, nullptr);
            pulse().stream_disconnect(stream_);
            pulse().stream_unref(stream_);
        }
        if (context_) {
            pulse().context_set_state_callback(context_, nullptr, nullptr);
            pulse().context_disconnect(context_);
            pulse().context_unref(context_);
        }
        if (loop_ && started_) {
            pulse().threaded_mainloop_unlock(loop_);
            pulse().threaded_mainloop_stop(loop_);  // joins the loop's thread
        }
        if (loop_) pulse().threaded_mainloop_free(loop_);
    }

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    pa_stream*& stream() { return stream_; }

    // Waits, with the loop locked, until `answered` holds; false when the deadline came first. A
    // timer on the loop wakes the wait at the deadline, since nothing else will when the server
    // is silent.
    template <class Answered>
    bool wait_until(Answered answered) {
        if (answered()) return true;
        const auto left = ServerWaitDeadline::for_this_thread(kAnswerLimit) - ServerWaitDeadline::Clock::now();
        if (left <= ServerWaitDeadline::Clock::duration::zero()) return false;
        const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(left).count() + 1;
        Alarm alarm{loop_, false};
        pa_time_event* timer = pulse().context_rttime_new(context_, pulse().rtclock_now() + static_cast<pa_usec_t>(usec),
                                                          &Alarm::ring, &alarm);
        if (!timer) return false;
        bool done = false;
        while (!(done = answered()) && !alarm.rang) pulse().threaded_mainloop_wait(loop_);
        pulse().threaded_mainloop_get_api(loop_)->time_free(timer);
        return done;
    }

    // Waits, with the loop locked, until an operation has ended. Fails when it could not be sent,
    // was cancelled (the connection failed before the answer came) or was not answered in time;
    // an operation given up is cancelled, so that its callback never runs on a caller gone.
    framework::Result<void> wait(pa_operation* operation) {
        if (!operation) return framework::make_error(pulse().strerror(pulse().context_errno(context_)));
        const bool ended = wait_until([&] { return pulse().operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!ended) pulse().operation_cancel(operation);
        const bool done = pulse().operation_get_state(operation) == PA_OPERATION_DONE;
        pulse().operation_unref(operation);
        if (!ended) return framework::make_error(kServerDidNotAnswerText);
        if (!done) return framework::make_error(pulse().strerror(pulse().context_errno(context_)));
        return {};
    }

private:
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool rang;
        static void ring(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto* alarm = static_cast<Alarm*>(self);
            alarm->rang = true;
            pulse().threaded_mainloop_signal(alarm->loop, 0);
        }
    };

    static void on_context_state(pa_context*, void* self) {
        pulse().threaded_mainloop_signal(static_cast<PulseConnection*>(self)->loop_, 0);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool started_ = false;
};

struct SourceSnapshot {
    std::string name;         // the server's identifier of the source
    std::string description;  // what people see
    pa_sample_spec sample_spec{};
};

std::optional<SampleFormat> from_pulse(pa_sample_format_t format) {
    switch (format) {
        case PA_SAMPLE_U8: return SampleFormat::U8;
        case PA_SAMPLE_S16LE:
        case PA_SAMPLE_S16BE:
        case PA_SAMPLE_ALAW:
        case PA_SAMPLE_ULAW: return SampleFormat::I16;
        case PA_SAMPLE_S32LE:
        case PA_SAMPLE_S32BE:
        case PA_SAMPLE_S24LE:
        case PA_SAMPLE_S24BE:
        case PA_SAMPLE_S24_32LE:
        case PA_SAMPLE_S24_32BE: return SampleFormat::I32;
        case PA_SAMPLE_FLOAT32LE:
        case PA_SAMPLE_FLOAT32BE: return SampleFormat::F32;
        default: return std::nullopt;
    }
}

std::optional<pa_sample_format_t> to_pulse(SampleFormat format) {
    switch (format) {
        case SampleFormat::U8: return PA_SAMPLE_U8;
        case SampleFormat::I16: return PA_SAMPLE_S16LE;
        case SampleFormat::I32: return PA_SAMPLE_S32LE;
        case SampleFormat::F32: return PA_SAMPLE_FLOAT32LE;
        default: return std::nullopt;
    }
}

class PulseCaptureStream : public CaptureStream {
public:
    PulseCaptureStream(CaptureDataCallback on_data, CaptureErrorCallback on_error, std::size_t sample_bytes)
        : on_data_(std::move(on_data)), on_error_(std::move(on_error)), sample_bytes_(sample_bytes) {}

    ~PulseCaptureStream() override {
        // Closing the connection stops the loop thread; the callbacks go after it.
        connection_.reset();
    }

    framework::Result<void> open(const std::string& source, const StreamConfig& config) {
        if (auto library = pulse_library(); !library) return framework::make_error(backend_specific_error(library.error_text()));
        auto format = to_pulse(config.sample_format);
        pa_sample_spec sample_spec{};
        if (format) sample_spec = pa_sample_spec{*format, config.sample_rate, static_cast<uint8_t>(config.channels)};
        if (!format || !pulse().sample_spec_valid(&sample_spec)) return framework::make_error(kStreamConfigNotSupportedText);
        gaps_ = CaptureGapReport(pulse().bytes_per_second(&sample_spec));
        connection_ = std::make_unique<PulseConnection>();
        if (auto connected = connection_->connect(); !connected) {
            return framework::make_error(backend_specific_error(connected.error_text()));
        }
        LoopLock lock(connection_->loop());
        pa_stream* stream = pulse().stream_new(connection_->context(), "dictation", &sample_spec, nullptr);
        if (!stream) return framework::make_error(backend_specific_error(pulse().strerror(pulse().context_errno(connection_->context()))));
        connection_->stream() = stream;
        pulse().stream_set_state_callback(stream, &PulseCaptureStream::on_state, this);
        pulse().stream_set_read_callback(stream, &PulseCaptureStream::on_read, this);
        // Fragments of 10 ms keep level events and audio frames close to real time.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(pulse().usec_to_bytes(10 * PA_USEC_PER_MSEC, &sample_spec));
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                                          PA_STREAM_DONT_MOVE);
        if (pulse().stream_connect_record(stream, source.c_str(), &attributes, flags) < 0) {
            return framework::make_error(describe(pulse().context_errno(connection_->context())));
        }
        pa_stream_state_t state = PA_STREAM_UNCONNECTED;
        const bool settled = connection_->wait_until([&] {
            state = pulse().stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled) return framework::make_error(backend_specific_error(kServerDidNotAnswerText));
        if (state != PA_STREAM_READY) return framework::make_error(describe(pulse().context_errno(connection_->context())));
        ready_ = true;
        return {};
    }

    framework::Result<void> play() override {
        LoopLock lock(connection_->loop());
        // The source may have gone since open(): the server then killed the stream, and a cork
        // on it is refused before it is sent, or answered with a failure.
        if (failed_ || pulse().stream_get_state(connection_->stream()) != PA_STREAM_READY) {
            return framework::make_error(kDeviceNotAvailableText);
        }
        success_ = true;
        auto uncorked = connection_->wait(pulse().stream_cork(connection_->stream(), 0, &PulseCaptureStream::on_success, this));
        if (!uncorked && uncorked.error_text() == kServerDidNotAnswerText) {
            return framework::make_error(backend_specific_error(kServerDidNotAnswerText));
        }
        if (!uncorked || !success_) return framework::make_error(describe(pulse().context_errno(connection_->context())));
        return {};
    }

private:
    static std::string describe(int error) {
        if (error == PA_ERR_NOENTITY || error == PA_ERR_KILLED) return kDeviceNotAvailableText;
        if (error == PA_ERR_NOTSUPPORTED) return kStreamConfigNotSupportedText;
        if (error == PA_ERR_INVALID) return kInvalidArgumentText;
        return backend_specific_error(pulse().strerror(error));
    }

    static void on_success(pa_stream*, int success, void* self) {
        auto* stream = static_cast<PulseCaptureStream*>(self);
        stream->success_ = success != 0;
        pulse().threaded_mainloop_signal(stream->connection_->loop(), 0);
    }

    static void on_state(pa_stream* raw, void* self) {
        auto* stream = static_cast<PulseCaptureStream*>(self);
        pulse().threaded_mainloop_signal(stream->connection_->loop(), 0);
        if (!stream->ready_ || stream->failed_) return;
        pa_stream_state_t state = pulse().stream_get_state(raw);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            stream->failed_ = true;
            int error = pulse().context_errno(stream->connection_->context());
            // A source that went away kills its record streams; a server that went away fails them.
            stream->on_error_(CaptureStreamError{
                state == PA_STREAM_TERMINATED ? std::string(kDeviceNotAvailableText) : describe(error), true});
        }
    }

    static void on_read(pa_stream* raw, std::size_t, void* self) {
        auto* stream = static_cast<PulseCaptureStream*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pulse().stream_readable_size(raw) > 0) {
            if (pulse().stream_peek(raw, &data, &bytes) < 0) {
                stream->on_error_(CaptureStreamError{
                    backend_specific_error(pulse().strerror(pulse().context_errno(stream->connection_->context()))),
                    false});
                return;
            }
            if (bytes == 0) return;
            if (data) {
                stream->on_data_(CaptureBuffer{data, bytes / stream->sample_bytes_});
            } else {
                stream->gaps_.lost(bytes);
            }
            pulse().stream_drop(raw);
        }
    }

    std::unique_ptr<PulseConnection> connection_;
    CaptureDataCallback on_data_;
    CaptureErrorCallback on_error_;
    std::size_t sample_bytes_;
    bool ready_ = false;
    bool failed_ = false;
    bool success_ = true;
    CaptureGapReport gaps_{0};
};

class PulseDevice : public AudioDevice {
public:
    explicit PulseDevice(SourceSnapshot source) : source_(std::move(source)) {}

    framework::Result<std::string> name() const override { return source_.description; }

    framework::Result<StreamConfig> default_input_config() const override {
        auto format = from_pulse(source_.sample_spec.format);
        if (!format) return framework::make_error(kStreamConfigNotSupportedText);
        return StreamConfig{source_.sample_spec.channels, source_.sample_spec.rate, *format};
    }

    framework::Result<std::vector<SupportedInputRange>> supported_input_configs() const override {
        auto config = default_input_config();
        if (!config) return config.error();
        return std::vector<SupportedInputRange>{
            SupportedInputRange{config->channels, config->sample_rate, config->sample_rate, config->sample_format}};
    }

    framework::Result<std::unique_ptr<CaptureStream>> build_input_stream(const StreamConfig& config,
                                                                         CaptureDataCallback on_data,
                                                                         CaptureErrorCallback on_error) override {
        auto stream = std::make_unique<PulseCaptureStream>(std::move(on_data), std::move(on_error),
                                                           sample_format_bytes(config.sample_format));
        if (auto opened = stream->open(source_.name, config); !opened) return opened.error();
        return std::unique_ptr<CaptureStream>(std::move(stream));
    }

private:
    SourceSnapshot source_;
};

struct ListQuery {
    PulseConnection* connection = nullptr;
    std::vector<SourceSnapshot> sources;  // inputs only: a monitor records what is played, never a voice
    std::string default_source;
    std::optional<std::string> error;
};

void collect_source(pa_context* context, const pa_source_info* info, int eol, void* data) {
    auto* query = static_cast<ListQuery*>(data);
    if (eol < 0) query->error = pulse().strerror(pulse().context_errno(context));
    if (eol != 0 || !info) {
        pulse().threaded_mainloop_signal(query->connection->loop(), 0);
        return;
    }
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;
    query->sources.push_back(SourceSnapshot{info->name ? info->name : "",
                                            info->description ? info->description : (info->name ? info->name : ""),
                                            info->sample_spec});
}

void collect_server(pa_context*, const pa_server_info* info, void* data) {
    auto* query = static_cast<ListQuery*>(data);
    if (info && info->default_source_name) query->default_source = info->default_source_name;
    pulse().threaded_mainloop_signal(query->connection->loop(), 0);
}

// Runs one introspection request to its end; an error when it cannot be sent, failed or was not
// answered in time.
framework::Result<void> run_query(PulseConnection& connection, ListQuery& query, pa_operation* operation) {
    if (auto answered = connection.wait(operation); !answered) return answered.error();
    if (query.error) return framework::make_error(*query.error);
    return {};
}

// Every input source, in the server's order.
framework::Result<std::vector<SourceSnapshot>> list_sources(PulseConnection& connection) {
    ListQuery query;
    query.connection = &connection;
    LoopLock lock(connection.loop());
    auto listed =
        run_query(connection, query, pulse().context_get_source_info_list(connection.context(), &collect_source, &query));
    if (!listed) return listed.error();
    return std::move(query.sources);
}

}  // namespace

std::shared_ptr<AudioDevice> PulseAudioHost::default_input_device() {
    PulseConnection connection;
    if (!connection.connect()) return nullptr;
    ListQuery query;
    query.connection = &connection;
    {
        LoopLock lock(connection.loop());
        if (!run_query(connection, query, pulse().context_get_server_info(connection.context(), &collect_server, &query))) {
            return nullptr;
        }
    }
    auto sources = list_sources(connection);
    if (!sources || sources->empty()) return nullptr;
    // The server's default when it is an input; when it is a monitor (no microphone was
    // there when it was chosen, or the user picked it), the first input stands in for it.
    for (auto& source : *sources) {
        if (source.name == query.default_source) return std::make_shared<PulseDevice>(std::move(source));
    }
    return std::make_shared<PulseDevice>(std::move(sources->front()));
}

framework::Result<std::vector<std::shared_ptr<AudioDevice>>> PulseAudioHost::input_devices() {
    PulseConnection connection;
    if (auto connected = connection.connect(); !connected) return connected.error();
    auto sources = list_sources(connection);
    if (!sources) return sources.error();
    std::vector<std::shared_ptr<AudioDevice>> devices;
    for (auto& source : *sources) {
        if (!from_pulse(source.sample_spec.format)) continue;  // offers no configuration we can capture
        devices.push_back(std::make_shared<PulseDevice>(std::move(source)));
    }
    return devices;
}

}  // namespace platform::linux_backend
