// The PulseAudio host against a private server whose only source is a FIFO fed with spoken
// audio (espeak-ng through sox) or a sine tone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <functional>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "../recording/wav_reader.hpp"
#include "audio/input_loss.hpp"
#include "audio/mod.hpp"
#include "audio/stall_watch.hpp"
#include "platform/server_wait.hpp"
#include "platform/linux/pulse_audio_host.hpp"
#include "support.hpp"

using namespace app_lib::audio;

namespace {

constexpr uint32_t kFifoRate = 48000;

std::string run_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> chunk{};
        while (std::size_t got = fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), got);
        pclose(pipe);
    }
    return out;
}

std::vector<int16_t> read_raw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// What the private server offers: a microphone (a pipe source) and a null sink, whose monitor
// is a source too.
struct ServerSetup {
    bool microphone = true;
    bool null_sink = false;
};

// A private PulseAudio for this test program, with pipe sources fed in real time.
class PrivateServer {
public:
    explicit PrivateServer(ServerSetup setup = {}) : setup_(setup) {
        char pattern[] = "/tmp/zarn-pulse-XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + (dir_ / "pulse" / "native").string()).c_str(), 1);
        unsetenv("PULSE_COOKIE");
        fifo_ = dir_ / "mic.fifo";  // the pipe source makes it
        const std::string source = "source_name=mic file=" + fifo_.string() + " format=s16le rate=48000 channels=1";
        std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                         "--disallow-exit", "--log-target=stderr", "--log-level=error",
                                         "-L", "module-native-protocol-unix auth-anonymous=1"};
        if (setup.null_sink) args.insert(args.end(), {"-L", "module-null-sink sink_name=test-sink"});
        if (setup.microphone) args.insert(args.end(), {"-L", "module-pipe-source " + source});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // A FIFO whose reader went away must fail the write, not end the test program.
        signal(SIGPIPE, SIG_IGN);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a test program that died
            execvp("pulseaudio", argv.data());
            _exit(127);
        }
        for (int i = 0; i < 100 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~PrivateServer() {
        resume();  // a stopped server neither drains the feeder's FIFO nor ends at SIGTERM
        stop_feeding();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool ready() const {
        if (pid_ <= 0 || !std::filesystem::exists(dir_ / "pulse" / "native")) return false;
        auto devices = platform::linux_backend::PulseAudioHost().input_devices();
        return devices.ok() && devices->empty() != setup_.microphone;
    }
    const std::filesystem::path& dir() const { return dir_; }

    // Writes `samples` (48 kHz mono) into the FIFO in 10 ms pieces at the pace of real time,
    // looping until stop_feeding when `loop` is set.
    void feed(std::vector<int16_t> samples, bool loop) {
        stop_feeding();
        feeding_ = true;
        feeder_ = std::thread([this, samples = std::move(samples), loop] {
            int fd = ::open(fifo_.c_str(), O_WRONLY);
            if (fd < 0) return;
            // A server that is stopped, or reads nothing because nobody records, leaves the FIFO
            // full: the feeder keeps trying without blocking, so that it can be stopped.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            const std::size_t piece = kFifoRate / 100;
            auto next = std::chrono::steady_clock::now();
            std::size_t at = 0;
            while (feeding_) {
                if (at >= samples.size()) {
                    if (!loop) break;
                    at = 0;
                }
                const std::size_t count = std::min(piece, samples.size() - at);
                if (::write(fd, samples.data() + at, count * 2) < 0) {
                    if (errno != EAGAIN) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    next = std::chrono::steady_clock::now();
                    continue;
                }
                at += count;
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
            ::close(fd);
        });
    }
    void stop_feeding() {
        feeding_ = false;
        if (feeder_.joinable()) feeder_.join();
    }
    // Stops the server as a hung one is: it answers nothing and delivers nothing until resume().
    void pause() {
        if (pid_ > 0) kill(pid_, SIGSTOP);
    }
    void resume() {
        if (pid_ > 0) kill(pid_, SIGCONT);
    }
    // As a crash would end it: at once, without a word to its clients.
    void kill_server() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    ServerSetup setup_;
    std::filesystem::path dir_;
    std::filesystem::path fifo_;
    pid_t pid_ = 0;
    std::thread feeder_;
    std::atomic<bool> feeding_{false};
};

struct Recorder {
    audio_test::HeadlessApp app;
    std::shared_ptr<platform::linux_backend::PulseAudioHost> host =
        std::make_shared<platform::linux_backend::PulseAudioHost>();
    AudioState state{host};
};

// The real host, with a step of the test's own run between the opening of a stream and its
// start.
class HostWithAStepBeforePlay : public platform::AudioHost {
public:
    explicit HostWithAStepBeforePlay(std::function<void()> step) : step_(std::move(step)) {}

    std::shared_ptr<platform::AudioDevice> default_input_device() override {
        auto device = real_.default_input_device();
        return device ? std::make_shared<Device>(std::move(device), step_) : nullptr;
    }
    framework::Result<std::vector<std::shared_ptr<platform::AudioDevice>>> input_devices() override {
        return real_.input_devices();
    }

private:
    class Device : public platform::AudioDevice {
    public:
        Device(std::shared_ptr<platform::AudioDevice> real, std::function<void()> step)
            : real_(std::move(real)), step_(std::move(step)) {}
        framework::Result<std::string> name() const override { return real_->name(); }
        framework::Result<platform::StreamConfig> default_input_config() const override {
            return real_->default_input_config();
        }
        framework::Result<std::vector<platform::SupportedInputRange>> supported_input_configs() const override {
            return real_->supported_input_configs();
        }
        framework::Result<std::unique_ptr<platform::CaptureStream>> build_input_stream(
            const platform::StreamConfig& config, platform::CaptureDataCallback on_data,
            platform::CaptureErrorCallback on_error) override {
            auto stream = real_->build_input_stream(config, std::move(on_data), std::move(on_error));
            if (stream) step_();
            return stream;
        }

    private:
        std::shared_ptr<platform::AudioDevice> real_;
        std::function<void()> step_;
    };

    platform::linux_backend::PulseAudioHost real_;
    std::function<void()> step_;
};

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

double rms_dbfs(const std::vector<int16_t>& samples, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / static_cast<double>(count)) / 32768.0;
    return rms > 0 ? 20 * std::log10(rms) : -120.0;
}

}  // namespace

TEST(PulseAudioCapture, ListsTheSourceAndRecordsSpokenAudio) {
    PrivateServer server;
    ASSERT_TRUE(server.ready()) << "the private PulseAudio did not start";
    const auto speech_wav = server.dir() / "speech.wav";
    const auto speech_raw = server.dir() / "speech.raw";
    ASSERT_EQ(std::system(("espeak-ng -w " + speech_wav.string() +
                           " 'Please transcribe this short sentence about the weather tomorrow.'").c_str()), 0);
    ASSERT_EQ(std::system(("sox " + speech_wav.string() + " -r 48000 -c 1 -b 16 -e signed-integer -t raw " +
                           speech_raw.string()).c_str()), 0);
    std::vector<int16_t> speech = read_raw(speech_raw);
    ASSERT_GT(speech.size(), kFifoRate);

    Recorder recorder;
    auto devices = list_input_devices(*recorder.host);
    ASSERT_TRUE(devices.ok()) << devices.error_text();
    ASSERT_EQ(devices->size(), 1u);  // the pipe source; monitors are left out
    EXPECT_TRUE((*devices)[0].is_default);

    server.feed(speech, false);
    auto started = start_recording(recorder.app.handle(), recorder.state, true, (*devices)[0].name);
    ASSERT_TRUE(started.ok()) << started.error_text();
    EXPECT_EQ(started->sample_rate, 16000u);
    EXPECT_FALSE(started->used_fallback);
    std::this_thread::sleep_for(std::chrono::milliseconds(speech.size() * 1000 / kFifoRate + 300));
    auto stopped = stop_recording(recorder.state);
    server.stop_feeding();
    ASSERT_TRUE(stopped.ok()) << stopped.error_text();

    auto processed = recording_test::read_wav(stopped->file_path);
    ASSERT_TRUE(processed.has_value());
    EXPECT_EQ(processed->sample_rate, 16000u);
    EXPECT_EQ(recording_test::read_wav(stopped->raw_file_path)->sample_rate, 48000u);
    // Speech: loud syllables and quiet gaps between them, at the expected length.
    const std::size_t window = 1600;
    int loud = 0, quiet = 0;
    for (std::size_t at = 0; at + window <= processed->samples.size(); at += window) {
        const double level = rms_dbfs(processed->samples, at, window);
        if (level > -35) ++loud;
        if (level < -50) ++quiet;
    }
    EXPECT_GE(loud, 10);
    EXPECT_GE(quiet, 1);
    EXPECT_NEAR(processed->samples.size() / 16000.0, speech.size() / 48000.0, 0.5);
    EXPECT_GE(recorder.app.events_named(kAudioLevelEvent).size(), 10u);
    EXPECT_GE(recorder.app.events_named(kPcmFrameEvent).size(), 10u);
}

TEST(PulseAudioCapture, SineToneKeepsItsFrequency) {
    PrivateServer server;
    ASSERT_TRUE(server.ready());
    const auto sine_raw = server.dir() / "sine.raw";
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 -e signed-integer -t raw " + sine_raw.string() +
                           " synth 1 sine 1000 vol 0.5").c_str()), 0);
    server.feed(read_raw(sine_raw), true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Recorder recorder;
    ASSERT_TRUE(start_recording(recorder.app.handle(), recorder.state, false, std::nullopt).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    auto stopped = stop_recording(recorder.state);
    server.stop_feeding();
    ASSERT_TRUE(stopped.ok()) << stopped.error_text();
    // sox estimates the frequency from sample deltas, which reads low at 16 kHz; at 192 kHz
    // the estimate is exact to well below a hertz.
    const std::string stat = run_output("sox " + stopped->file_path + " -n trim 0.1 1.0 rate 192k stat 2>&1");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(stat, match, std::regex(R"(Rough\s+frequency:\s+(\d+))"))) << stat;
    EXPECT_NEAR(std::stod(match[1]), 1000.0, 2.0) << stat;
}

// The source removed, or the whole server gone, mid-recording: the stream says it ended, and
// with no input left the recording is reported lost, its audio so far kept.
TEST(PulseAudioCapture, RemovedSourceOrEndedServerEndsTheStream) {
    struct Case {
        const char* what;
        bool kill_server;
        std::string reason;
    };
    for (const Case& c : {Case{"source unloaded", false, platform::kDeviceNotAvailableText},
                          Case{"server killed", true, platform::backend_specific_error("Connection terminated")}}) {
        SCOPED_TRACE(c.what);
        PrivateServer server;
        ASSERT_TRUE(server.ready());
        audio_test::LogCapture log;
        server.feed(std::vector<int16_t>(kFifoRate, 0), true);
        Recorder recorder;
        ASSERT_TRUE(start_recording(recorder.app.handle(), recorder.state, false, std::nullopt).ok());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (c.kill_server) {
            server.kill_server();
        } else {
            ASSERT_EQ(std::system("pactl unload-module module-pipe-source"), 0);
        }
        std::vector<framework::headless::EmittedEvent> lost;
        for (int i = 0; i < 100 && lost.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            lost = recorder.app.events_named(kRecordingInputLostEvent);
        }
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].payload["reason"], c.reason);
        EXPECT_EQ(lost[0].payload["used_fallback"], false);
        auto errors = log.sink->containing("Audio input error: ");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, "Audio input error: " + c.reason);
        server.stop_feeding();
        auto stopped = stop_recording(recorder.state);
        ASSERT_TRUE(stopped.ok()) << stopped.error_text();
        EXPECT_GT(stopped->duration_secs, 0.1f);
    }
}

TEST(PulseAudioCapture, AMonitorIsNeverAnInput) {
    PrivateServer server({.microphone = false, .null_sink = true});
    ASSERT_TRUE(server.ready());
    ASSERT_EQ(trimmed(run_output("pactl get-default-source")), "test-sink.monitor");
    Recorder recorder;
    auto devices = list_input_devices(*recorder.host);
    ASSERT_TRUE(devices.ok()) << devices.error_text();
    EXPECT_TRUE(devices->empty());
    auto started = start_recording(recorder.app.handle(), recorder.state, false, std::nullopt);
    ASSERT_FALSE(started.ok()) << "recorded from " << started->selected_device;
    EXPECT_EQ(started.error_text(), "No input device available");
}

TEST(PulseAudioCapture, AMonitorChosenAsDefaultGivesWayToTheMicrophone) {
    PrivateServer server({.microphone = true, .null_sink = true});
    ASSERT_TRUE(server.ready());
    ASSERT_EQ(std::system("pactl set-default-source test-sink.monitor"), 0);
    Recorder recorder;
    auto devices = list_input_devices(*recorder.host);
    ASSERT_TRUE(devices.ok()) << devices.error_text();
    ASSERT_EQ(devices->size(), 1u);
    EXPECT_TRUE((*devices)[0].is_default);
    server.feed(std::vector<int16_t>(kFifoRate, 0), true);
    auto started = start_recording(recorder.app.handle(), recorder.state, false, std::nullopt);
    ASSERT_TRUE(started.ok()) << started.error_text();
    EXPECT_EQ(started->selected_device, (*devices)[0].name);
    server.stop_feeding();
    EXPECT_TRUE(cancel_recording(recorder.state).ok());
}

// The source goes away after the stream was opened: the start must fail, whether the stream
// already knows it was killed or only the server does.
TEST(PulseAudioCapture, ASourceRemovedBeforeTheStreamPlaysFailsTheStart) {
    for (int noticed_after_ms : {300, 0}) {
        SCOPED_TRACE(noticed_after_ms);
        PrivateServer server;
        ASSERT_TRUE(server.ready());
        audio_test::HeadlessApp app;
        AudioState state{std::make_shared<HostWithAStepBeforePlay>([&] {
            ASSERT_EQ(std::system("pactl unload-module module-pipe-source"), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(noticed_after_ms));
        })};
        auto started = start_recording(app.handle(), state, false, std::nullopt);
        EXPECT_FALSE(started.ok());
        EXPECT_EQ(started.ok() ? std::string() : started.error_text(),
                  std::string("Failed to start stream: ") + platform::kDeviceNotAvailableText);
        EXPECT_FALSE(*is_recording_active(state));
        auto data_dir = app.handle().app_data_dir();
        ASSERT_TRUE(data_dir.ok());
        std::error_code ignored;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*data_dir / "recordings", ignored),
                                std::filesystem::directory_iterator()),
                  0);
    }
}

// A server that hangs (a stopped process) before a press: the start fails at its limit, and so
// does a listing at its own, where both waited for good before; once it resumes, nothing of the
// failed start is recording and the next start works.
TEST(PulseAudioCapture, AStoppedServerFailsTheStartAndTheListingAtTheirLimits) {
    PrivateServer server;
    ASSERT_TRUE(server.ready());
    server.feed(std::vector<int16_t>(kFifoRate, 0), true);
    Recorder recorder;
    server.pause();
    auto began = std::chrono::steady_clock::now();
    auto started = start_recording(recorder.app.handle(), recorder.state, true, std::nullopt);
    const auto start_took = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error_text(), start_timed_out_text(kStartLimit));
    EXPECT_LT(start_took, kStartLimit + std::chrono::seconds(2));
    began = std::chrono::steady_clock::now();
    auto listed = list_input_devices(*recorder.host);
    const auto list_took = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error_text(), std::string("Failed to enumerate input devices: ") + platform::kServerDidNotAnswerText);
    EXPECT_LT(list_took, kListLimit + std::chrono::seconds(2));
    EXPECT_FALSE(*is_recording_active(recorder.state));

    server.resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(recorder.app.events_named(kAudioLevelEvent).empty());
    EXPECT_TRUE(recorder.app.events_named(kPcmFrameEvent).empty());
    auto again = start_recording(recorder.app.handle(), recorder.state, false, std::nullopt);
    ASSERT_TRUE(again.ok()) << again.error_text();
    EXPECT_TRUE(cancel_recording(recorder.state).ok());
}

// The server stops 1.5 s into a recording: after the stall limit the input is reported lost
// (where only the stop's stall line said anything before), the stop does not wait for the server
// and keeps the audio from before, and nothing the server hands over when it resumes arrives.
TEST(PulseAudioCapture, AServerStoppedMidRecordingIsReportedLostAndTheStopKeepsTheAudioBefore) {
    PrivateServer server;
    ASSERT_TRUE(server.ready());
    server.feed(std::vector<int16_t>(kFifoRate, 1000), true);
    Recorder recorder;
    ASSERT_TRUE(start_recording(recorder.app.handle(), recorder.state, true, std::nullopt).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server.pause();
    const auto paused_at = std::chrono::steady_clock::now();
    std::vector<framework::headless::EmittedEvent> lost;
    for (int i = 0; i < 500 && lost.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lost = recorder.app.events_named(kRecordingInputLostEvent);
    }
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - paused_at, kCaptureStallLimit);
    EXPECT_EQ(lost[0].payload["reason"], stall_reason(kCaptureStallLimit));
    EXPECT_EQ(lost[0].payload["used_fallback"], false);
    const std::size_t frames_at_loss = recorder.app.events_named(kPcmFrameEvent).size();

    auto stopped = stop_recording(recorder.state);
    ASSERT_TRUE(stopped.ok()) << stopped.error_text();
    EXPECT_GT(stopped->duration_secs, 1.0f);
    EXPECT_LT(stopped->duration_secs, 2.5f);
    server.resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(recorder.app.events_named(kPcmFrameEvent).size(), frames_at_loss);
    auto raw = recording_test::read_wav(stopped->raw_file_path);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(static_cast<float>(raw->samples.size()) / kFifoRate, stopped->duration_secs);
}
