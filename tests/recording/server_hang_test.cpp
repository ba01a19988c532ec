// A sound server that stops answering (a stopped process), on the scriptable host: a start ends
// at its one limit whichever request the server held up, a listing at its own, and a recording
// whose input falls silent is reported lost and keeps what was captured before, never what the
// server hands over once it resumes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "../audio/support.hpp"
#include "audio/input_loss.hpp"
#include "audio/mod.hpp"
#include "audio/samples.hpp"
#include "audio/stall_watch.hpp"
#include "platform/server_wait.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "wav_reader.hpp"

using namespace app_lib::audio;
using platform::SampleFormat;
using platform::StreamConfig;
using platform::sim::SimAudioHost;
using platform::sim::SimDeviceSpec;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::milliseconds kTestStartLimit{300};
constexpr std::chrono::milliseconds kTestStallLimit{200};

struct Fixture {
    std::filesystem::path home;
    audio_test::HeadlessApp app;
    std::shared_ptr<SimAudioHost> host = std::make_shared<SimAudioHost>();
    std::unique_ptr<AudioState> state;

    static std::filesystem::path make_home() {
        char pattern[] = "/tmp/zarn-server-hang-XXXXXX";
        std::filesystem::path dir = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        return dir;
    }

    explicit Fixture(SimDeviceSpec microphone = {}) : home(make_home()) {
        AudioEnvironment environment;
        environment.host = host;
        environment.sleep = [](std::chrono::milliseconds) {};
        environment.start_limit = kTestStartLimit;
        environment.capture_stall_limit = kTestStallLimit;
        state = std::make_unique<AudioState>(environment);
        microphone.name = "Built-in Microphone";
        microphone.default_config = StreamConfig{1, 16000, SampleFormat::I16};
        microphone.ranges = std::vector<platform::SupportedInputRange>{};
        host->set_default(host->add_device(microphone));
    }
    ~Fixture() {
        state.reset();
        std::filesystem::remove_all(home);
    }
    std::size_t recording_files() const {
        const auto folder = home / "com.zarn.voice.test" / "recordings";
        std::error_code ignored;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder, ignored),
                                                      std::filesystem::directory_iterator()));
    }
    std::vector<framework::headless::EmittedEvent> wait_for_loss() {
        std::vector<framework::headless::EmittedEvent> told;
        for (int i = 0; i < 500 && told.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            told = app.events_named(kRecordingInputLostEvent);
        }
        return told;
    }
};

}  // namespace

// Each request on its own would wait the host's whole answer limit; the start's one limit ends
// them all together, and the answer names the server's silence, not what a step made of it.
TEST(SoundServerHang, AStartEndsAtItsLimitWhicheverRequestTheServerHeldUp) {
    struct Case {
        const char* what;
        std::optional<std::string> requested;
        bool hang_after_build;
    };
    for (const Case& c : {Case{"stopped before the press", std::nullopt, false},
                          Case{"stopped before the press, a microphone asked for", std::string("USB Mic"), false},
                          Case{"stopped between the stream's build and its start", std::nullopt, true}}) {
        SCOPED_TRACE(c.what);
        SimDeviceSpec microphone;
        microphone.hang_after_build = c.hang_after_build;
        Fixture f(microphone);
        if (!c.hang_after_build) f.host->hang();
        const auto began = Clock::now();
        auto started = start_recording(f.app.handle(), *f.state, true, c.requested);
        const auto took = Clock::now() - began;
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error_text(), "The sound server did not answer within 300 ms");
        EXPECT_GE(took, kTestStartLimit);
        EXPECT_LT(took, SimAudioHost::kAnswerLimit);
        EXPECT_GE(f.host->unanswered(), 1);
        EXPECT_FALSE(*is_recording_active(*f.state));
        EXPECT_EQ(f.recording_files(), 0u);
        for (auto& stream : f.host->streams()) EXPECT_TRUE(stream->destroyed());

        // The server resumes: nothing of the failed start is left to deliver, and the next one works.
        f.host->resume();
        auto again = start_recording(f.app.handle(), *f.state, true, std::nullopt);
        ASSERT_TRUE(again.ok()) << again.error_text();
        EXPECT_TRUE(cancel_recording(*f.state).ok());
        EXPECT_TRUE(f.app.events_named(kPcmFrameEvent).empty());
    }
}

TEST(SoundServerHang, AListingEndsAtItsLimit) {
    Fixture f;
    f.host->hang();
    const auto began = Clock::now();
    auto listed = list_input_devices(*f.host);
    const auto took = Clock::now() - began;
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error_text(), std::string("Failed to enumerate input devices: ") + platform::kServerDidNotAnswerText);
    // The default device and the listing together, not each its own limit.
    EXPECT_LT(took, kListLimit + SimAudioHost::kAnswerLimit);
    f.host->resume();
    auto again = list_input_devices(*f.host);
    ASSERT_TRUE(again.ok()) << again.error_text();
    EXPECT_EQ(again->size(), 1u);
}

// Stopped mid-recording: the input is reported lost after the stall limit, without asking the
// silent server for another input, and the stop keeps exactly what came before the stall.
TEST(SoundServerHang, AStalledRecordingIsLostAtTheLimitAndKeepsWhatCameBefore) {
    Fixture f;
    auto started = start_recording(f.app.handle(), *f.state, true, std::nullopt);
    ASSERT_TRUE(started.ok()) << started.error_text();
    auto stream = f.host->last_stream();
    stream->push(std::vector<int16_t>(1600, 1000));
    ASSERT_TRUE(stream->wait_delivered());

    f.host->hang();
    // What the source records while the server hangs, handed over when it resumes.
    stream->push(std::vector<int16_t>(3200, -1000));
    auto told = f.wait_for_loss();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].payload, (framework::Json{{"reason", stall_reason(kTestStallLimit)},
                                                {"lost_device", "Built-in Microphone"},
                                                {"used_fallback", false},
                                                {"selected_device", nullptr}}));
    EXPECT_EQ(f.host->streams().size(), 1u);  // no other input was asked for
    EXPECT_TRUE(stream->destroyed());
    EXPECT_TRUE(*is_recording_active(*f.state));  // the page ends it, with what was captured

    f.host->resume();
    auto stopped = stop_recording(*f.state);
    ASSERT_TRUE(stopped.ok()) << stopped.error_text();
    auto raw = recording_test::read_wav(stopped->raw_file_path);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->samples, std::vector<int16_t>(1600, f32_to_pcm16(1000.0f / 32768.0f)));
    EXPECT_EQ(stopped->last_pcm_sequence, std::optional<uint64_t>(0));
    EXPECT_EQ(f.app.events_named(kRecordingInputLostEvent).size(), 1u);
}

// The stream itself, left open after its stall was reported: what it delivers later is dropped,
// and a stream that keeps delivering is never reported.
TEST(SoundServerHang, AStreamReportedStalledDeliversNothingMore) {
    audio_test::HeadlessApp app;
    SimAudioHost host;
    SimDeviceSpec microphone;
    microphone.name = "Built-in Microphone";
    const int id = host.add_device(microphone);
    host.set_default(id);
    CaptureParts parts;
    parts.raw_writer = make_shared_part<WriterSlot>(audio_test::memory_writer(std::make_shared<audio_test::Written>()));
    parts.processed_writer = make_shared_part<WriterSlot>(audio_test::memory_writer(std::make_shared<audio_test::Written>()));
    parts.voice_processor = make_shared_part<std::unique_ptr<VoiceProcessor>>(VoiceProcessor::create(16000, 1600));
    parts.frames_written = make_shared_part<uint64_t>(uint64_t{0});
    parts.level_buffer = make_level_buffer(1600);
    parts.capture_error = make_shared_part<std::optional<std::string>>();
    const Shared<uint64_t> frames = parts.frames_written;
    std::mutex mutex;
    std::vector<InputLoss> losses;
    // Long beside the pauses between the buffers below, so that a busy machine cannot stretch one
    // of them past it.
    constexpr std::chrono::milliseconds kLimit{500};
    StreamWatch watch{[&](const InputLoss& loss) {
                          std::lock_guard lock(mutex);
                          losses.push_back(loss);
                      },
                      kLimit};
    auto device = host.default_input_device();
    auto stream = build_capture_stream(*device, StreamConfig{1, 16000, SampleFormat::I16}, 1600, 1600, false,
                                       std::move(parts), app.handle(), std::move(watch));
    ASSERT_TRUE(stream.ok()) << stream.error_text();
    ASSERT_TRUE((*stream)->play().ok());
    auto control = host.last_stream();
    // Buffers more often than the limit: a live input is never taken for a stalled one.
    for (int i = 0; i < 20; ++i) {
        control->push(std::vector<int16_t>(160, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(control->wait_delivered());
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(losses.empty());
    }
    auto reported = [&] {
        std::lock_guard lock(mutex);
        return losses.size();
    };
    for (int i = 0; i < 500 && reported() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(reported(), 1u);
    EXPECT_TRUE(losses[0].stalled);
    EXPECT_EQ(losses[0].description, stall_reason(kLimit));

    control->push(std::vector<int16_t>(160, 2));
    ASSERT_TRUE(control->wait_delivered());
    EXPECT_EQ(*frames->lock(), 20u * 160u);
    // An error that ends the stream afterwards is not a second loss.
    control->inject_error(platform::kDeviceNotAvailableText, true);
    ASSERT_TRUE(control->wait_delivered());
    stream->reset();
    EXPECT_EQ(reported(), 1u);
}
