/*
 * Drives the capture callback by hand, without an audio device, and checks what it writes, counts
 * and emits. Recording builds the callback state around in-memory WAV writers; push hands over one
 * buffer as a device would, and the other methods read the results back from the shared slots and
 * the headless app. The work is done by the time push returns, so a test can check right after it.
 * The last test feeds the low input detector directly, one level and duration at a time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/capture.hpp"
#include "audio/samples.hpp"
#include "support.hpp"

using namespace app_lib::audio;
using audio_test::HeadlessApp;
using audio_test::memory_writer;
using audio_test::Written;

namespace {

// Members are initialised in this order: state takes its handle from app, so app must stay
// declared before it.
struct Recording {
    HeadlessApp app;
    std::shared_ptr<Written> raw = std::make_shared<Written>();
    std::shared_ptr<Written> processed = std::make_shared<Written>();
    CaptureCallbackState state;

    // Both lengths are 100 ms worth of frames, for example 4410 at 44100 Hz. raw_fail_after limits
    // only the raw writer. The voice processor needs state.pcm_frame_len, so it is created in the
    // body, after state exists.
    Recording(uint32_t capture_rate, std::size_t channels, bool stream_pcm, std::size_t raw_fail_after = SIZE_MAX)
        : state{app.handle(), {}, channels, capture_rate * 100u / 1000u, target_rate(capture_rate) * 100u / 1000u,
                LowInputDetector{}, capture_rate, stream_pcm} {
        state.parts.raw_writer = make_shared_part<WriterSlot>(memory_writer(raw, raw_fail_after));
        state.parts.processed_writer = make_shared_part<WriterSlot>(memory_writer(processed));
        state.parts.voice_processor = make_shared_part<std::unique_ptr<VoiceProcessor>>(
            VoiceProcessor::create(capture_rate, state.pcm_frame_len));
        state.parts.frames_written = make_shared_part<uint64_t>(uint64_t{0});
        state.parts.level_buffer = make_shared_part<std::vector<float>>();
        state.parts.capture_error = make_shared_part<std::optional<std::string>>();
    }
    template <class T>
    void push(const std::vector<T>& samples) {
        capture_data_callback<T>(state, samples.data(), samples.size());
    }
    uint64_t frames() { return *state.parts.frames_written->lock(); }
    std::optional<std::string> error() { return *state.parts.capture_error->lock(); }
    std::vector<int16_t> raw_samples() {
        // The writer keeps samples back until a block is full, so a short recording reaches raw
        // only through finalize.
        EXPECT_TRUE((*state.parts.raw_writer->lock())->finalize().ok());
        return raw->copy();
    }
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (auto& event : app.events()) names.push_back(event.event);
        return names;
    }
};

}  // namespace

TEST(CaptureCallback, RaggedStereoBufferMixesToMonoFramesInOrder) {
    Recording r(48000, 2, false);
    // The odd last sample forms a frame of its own and is averaged over one channel, not two: it
    // stays -0.5, and -0.5 * 32767 truncates to -16383.
    r.push(std::vector<float>{0.5f, 0.25f, -0.5f});
    EXPECT_EQ(r.frames(), 2u);
    EXPECT_EQ(r.raw_samples(), (std::vector<int16_t>{f32_to_pcm16(0.375f), -16383}));
}

TEST(CaptureCallback, EveryFormatReachesTheRawFileAsTheMonoMean) {
    Recording r(16000, 2, false);
    // For unsigned bytes 128 is zero: 128 and 255 average to (0 + 127/128) / 2 = 127/256, and 0
    // and 128 to -0.5.
    r.push(std::vector<uint8_t>{128, 255, 0, 128});
    // Full negative scale becomes -1.0, which is written as -32767 because both directions scale
    // by 32767.
    r.push(std::vector<int64_t>{INT64_MIN, INT64_MIN});
    r.push(std::vector<double>{1.5, 1.5});
    EXPECT_EQ(r.raw_samples(), (std::vector<int16_t>{f32_to_pcm16(127.0f / 256.0f), f32_to_pcm16(-0.5f), -32767, 32767}));
}

TEST(CaptureCallback, LevelWindowsCloseAtTheEndOfTheBufferThatFillsThem) {
    struct Case {
        std::size_t buffer_frames;
        int buffers_per_window;
    };
    // A window needs 4410 frames at 44100 Hz. Ten buffers of 441 fill it exactly; with 1000 the
    // fifth buffer passes it, and all 5000 frames go into one window.
    for (const Case c : {Case{441, 10}, Case{1000, 5}}) {
        Recording r(44100, 1, false);
        for (int b = 1; b <= 3 * c.buffers_per_window; ++b) {
            r.push(std::vector<float>(c.buffer_frames, 0.1f));
            EXPECT_EQ(r.app.events_named(kAudioLevelEvent).size(), static_cast<std::size_t>(b / c.buffers_per_window))
                << c.buffer_frames << " buffer " << b;
        }
        // Nothing is carried into the next window, not even the 590 frames beyond 4410.
        EXPECT_EQ(r.state.parts.level_buffer->lock()->size(), 0u) << c.buffer_frames;
    }
    EXPECT_EQ(measure_level_window(std::vector<float>(4410, 0.1f).data(), 4410, 44100).window_ms, 100u);
    // 5000 * 1000 / 44100 is 113.4, cut to 113, so the reported duration follows the real length
    // of the window.
    EXPECT_EQ(measure_level_window(std::vector<float>(5000, 0.1f).data(), 5000, 44100).window_ms, 113u);
    // A zero rate must give a zero length instead of a division by zero.
    EXPECT_EQ(measure_level_window(nullptr, 0, 0).window_ms, 0u);
}

TEST(CaptureCallback, LevelPayloadsForFullScaleAndSilence) {
    Recording r(16000, 1, false);
    std::vector<float> square(1600);
    // Alternating full-scale samples have an RMS of exactly 1.0, which is 0 dBFS.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? -1.0f : 1.0f;
    r.push(square);
    r.push(std::vector<float>(1600, 0.0f));
    auto levels = r.app.events_named(kAudioLevelEvent);
    auto overlay = r.app.events_named(kOverlayLevelEvent);
    ASSERT_EQ(levels.size(), 2u);
    ASSERT_EQ(overlay.size(), 2u);
    EXPECT_FALSE(levels[0].target.has_value());
    EXPECT_EQ(overlay[0].target, std::optional<std::string>(kOverlayLabel));
    EXPECT_EQ(levels[0].payload, (framework::Json{{"rms", 1.0}}));
    EXPECT_EQ(overlay[0].payload, (framework::Json{{"level", 1.0}, {"input_dbfs", 0.0}, {"low_input", false}}));
    EXPECT_EQ(levels[1].payload, (framework::Json{{"rms", 0.0}}));
    // Silence has no finite decibel value, so -100 stands as the floor, and it does not count as
    // low input.
    EXPECT_EQ(overlay[1].payload, (framework::Json{{"level", 0.0}, {"input_dbfs", -100.0}, {"low_input", false}}));
}

TEST(CaptureCallback, LoudFloatsClampInTheFileButNotInTheLevel) {
    Recording r(16000, 1, false);
    r.push(std::vector<float>(1600, 1.5f));
    auto overlay = r.app.events_named(kOverlayLevelEvent);
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(overlay[0].payload["level"], 1.0);
    // 20 * log10(1.5) is about 3.52 dB: the decibel value is taken before any clamping, while
    // level stops at 1.0.
    EXPECT_GT(overlay[0].payload["input_dbfs"].get<double>(), 3.5);
    EXPECT_EQ(r.raw_samples().front(), 32767);
}

TEST(CaptureCallback, EventsOfOneBufferComeInOrderAndFramesOnlyWhenStreaming) {
    Recording streaming(16000, 1, true);
    streaming.push(std::vector<int16_t>(1600, 1000));
    EXPECT_EQ(streaming.event_names(),
              (std::vector<std::string>{kAudioLevelEvent, kOverlayLevelEvent, kPcmFrameEvent}));
    // A frame can go out after a buffer that closes no level window.
    streaming.push(std::vector<int16_t>(800, 1000));
    // 800 frames leave the 1600-frame window open; these 900 bring it to 1700 and close the second
    // one.
    streaming.push(std::vector<int16_t>(900, 1000));
    auto frames = streaming.app.events_named(kPcmFrameEvent);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].payload["sequence"], 1);
    EXPECT_EQ(streaming.app.events_named(kAudioLevelEvent).size(), 2u);

    Recording quiet(16000, 1, false);
    quiet.push(std::vector<int16_t>(4000, 1000));
    EXPECT_TRUE(quiet.app.events_named(kPcmFrameEvent).empty());
}

TEST(CaptureCallback, RawWriteFailureKeepsTheFirstErrorAndStopsEverything) {
    Recording r(16000, 1, false, 0);
    // One sample short of a block stays in the writer's memory, so a writer that fails at its
    // first byte has not failed yet. The next sample completes the block and meets the error.
    r.push(std::vector<float>(WavWriter::kBlockSamples - 1, 0.1f));
    const uint64_t before = r.frames();
    const std::size_t events_before = r.app.events().size();
    r.push(std::vector<float>(1600, 0.1f));
    EXPECT_EQ(r.error(), std::optional<std::string>("Failed to write raw WAV: No space left on device (os error 28)"));
    EXPECT_EQ(r.frames(), before);  // the failing sample is not counted
    EXPECT_EQ(r.app.events().size(), events_before);
    // The slot keeps the first error, so a later one must not hide the cause.
    store_capture_error(*r.state.parts.capture_error, "a later error");
    r.push(std::vector<float>(1600, 0.1f));
    EXPECT_EQ(r.frames(), before);
    EXPECT_EQ(r.error(), std::optional<std::string>("Failed to write raw WAV: No space left on device (os error 28)"));
}

// A full disk while the audio streams to the relay: the files are given up, the frames are not.
TEST(CaptureCallback, StreamingGoesOnWhenTheFilesCannotBeWritten) {
    Recording r(16000, 1, true, 0);
    r.push(std::vector<int16_t>(WavWriter::kBlockSamples - 1, 1000));
    for (int b = 0; b < 5; ++b) r.push(std::vector<int16_t>(1600, 1000));
    EXPECT_EQ(r.error(), std::optional<std::string>("Failed to write raw WAV: No space left on device (os error 28)"));
    EXPECT_EQ(r.frames(), WavWriter::kBlockSamples - 1 + 5 * 1600);
    uint64_t streamed = 0;
    auto frames = r.app.events_named(kPcmFrameEvent);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].payload["sequence"], i);
        // Base64 turns 3 bytes into 4 characters, and a sample has 2 bytes. 1600 samples are 3200
        // bytes or 4268 characters; 4268 / 4 * 3 gives 3201, and the halving drops the padding
        // byte.
        streamed += frames[i].payload["data"].get<std::string>().size() / 4 * 3 / 2;
    }
    EXPECT_EQ(streamed, WavWriter::kBlockSamples - 1 + 5 * 1600);  // none missing around the failure
    EXPECT_EQ(r.app.events_named(kAudioLevelEvent).size(), 6u);  // one for each buffer
    EXPECT_TRUE(r.raw->copy().empty());
}

TEST(CaptureCallback, EmptyWriterSlotOrPoisonedLockDropsTheBuffer) {
    Recording emptied(16000, 1, false);
    // Only the processed slot is emptied, yet no frame is counted: the callback needs both writers
    // before it takes a buffer.
    emptied.state.parts.processed_writer->lock()->reset();
    emptied.push(std::vector<float>(1600, 0.1f));
    EXPECT_EQ(emptied.frames(), 0u);
    EXPECT_TRUE(emptied.app.events().empty());

    Recording poisoned(16000, 1, false);
    try {
        // The exception unwinds while the lock is held, which poisons it. Later buffers are then
        // dropped without an error being stored.
        auto held = poisoned.state.parts.voice_processor->lock();
        throw std::runtime_error("a holder failed");
    } catch (const std::runtime_error&) {
    }
    poisoned.push(std::vector<float>(1600, 0.1f));
    EXPECT_EQ(poisoned.frames(), 0u);
    EXPECT_FALSE(poisoned.error().has_value());
}

TEST(LowInputDetector, TurnsOnAfterQuietAndOffAfterLoudOrSilent) {
    LowInputDetector detector;
    // 14 updates of 100 ms make 1400 ms, not yet enough; the 15th in a row turns the flag on.
    for (int i = 1; i <= 14; ++i) EXPECT_FALSE(update_low_input_detector(detector, -50.0f, 100)) << i;
    EXPECT_FALSE(update_low_input_detector(detector, -38.0f, 100));  // resets the count
    for (int i = 1; i <= 14; ++i) EXPECT_FALSE(update_low_input_detector(detector, -50.0f, 100)) << i;
    EXPECT_TRUE(update_low_input_detector(detector, -50.0f, 100));
    EXPECT_TRUE(update_low_input_detector(detector, -38.0f, 100));  // the hold band keeps it
    // Turning off takes five updates in a row, 500 ms, whether the input became loud or fell
    // silent.
    for (float loud : {-30.0f, -100.0f}) {
        for (int i = 1; i <= 4; ++i) EXPECT_TRUE(update_low_input_detector(detector, loud, 100)) << loud << " " << i;
        EXPECT_FALSE(update_low_input_detector(detector, loud, 100)) << loud;
        // Turns the flag on again so that the next level starts from the same state.
        for (int i = 1; i <= 15; ++i) update_low_input_detector(detector, -50.0f, 100);
        ASSERT_TRUE(detector.active);
    }
    LowInputDetector silent;
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(update_low_input_detector(silent, -100.0f, 100));
    LowInputDetector saturating{4294967000u, 0, false};
    EXPECT_TRUE(update_low_input_detector(saturating, -50.0f, 4000));
    // 4294967000 + 4000 exceeds 32 bits. A wrapped sum would be 3704, still enough to turn the
    // flag on, so only this check shows that the count saturates.
    EXPECT_EQ(saturating.quiet_ms, 4294967295u);
}
