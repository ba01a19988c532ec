#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "audio/resampler.hpp"
#include "audio/samples.hpp"
#include "audio/voice_processor.hpp"
#include "support.hpp"

using namespace app_lib::audio;
using app_lib::voice_preprocessing::AudioProcessor;
using app_lib::voice_preprocessing::PreprocessingConfig;
using audio_test::memory_writer;
using audio_test::Written;

namespace {

// Sets the preprocessing switch for one test.
struct SwitchOn {
    SwitchOn() { setenv("ZARN_ENABLE_VOICE_PREPROCESSING", "true", 1); }
    ~SwitchOn() { unsetenv("ZARN_ENABLE_VOICE_PREPROCESSING"); }
};

// Doubles every sample; fails the frames whose numbers are listed.
class ScriptedProcessor : public AudioProcessor {
public:
    explicit ScriptedProcessor(std::vector<int> failing) : failing_(std::move(failing)) {}
    std::optional<std::string> process(const float* input, float* output, std::size_t frames) override {
        const int number = calls_++;
        if (std::find(failing_.begin(), failing_.end(), number) != failing_.end()) return "injected failure";
        for (std::size_t i = 0; i < frames; ++i) output[i] = input[i] * 2.0f;
        return std::nullopt;
    }

private:
    std::vector<int> failing_;
    int calls_ = 0;
};

app_lib::voice_preprocessing::AudioProcessorFactory scripted(std::vector<int> failing) {
    return [failing](uint32_t, const PreprocessingConfig&)
               -> framework::Result<std::unique_ptr<AudioProcessor>> {
        return std::unique_ptr<AudioProcessor>(std::make_unique<ScriptedProcessor>(failing));
    };
}

float ramp(std::size_t i) { return static_cast<float>(i % 200) / 1000.0f; }

}  // namespace

TEST(SixteenKilohertzRule, ChunkTable) {
    struct Case {
        uint32_t rate;
        ResamplerKind kind;
        std::size_t in_chunk, out_chunk;
        uint32_t target;
    };
    const Case cases[] = {
        {48000, ResamplerKind::PushSinc, 480, 160, 16000}, {44100, ResamplerKind::PushSinc, 441, 160, 16000},
        {32000, ResamplerKind::PushSinc, 320, 160, 16000}, {24000, ResamplerKind::PushSinc, 240, 160, 16000},
        {22050, ResamplerKind::PushSinc, 441, 320, 16000}, {11025, ResamplerKind::PushSinc, 441, 640, 16000},
        {8000, ResamplerKind::PushSinc, 80, 160, 16000},   {96000, ResamplerKind::PushSinc, 960, 160, 16000},
        {16000, ResamplerKind::Pass, 1, 1, 16000},         {44101, ResamplerKind::None, 0, 0, 44101},
        {16001, ResamplerKind::None, 0, 0, 16001},         {44056, ResamplerKind::None, 0, 0, 44056},
        {0, ResamplerKind::None, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ResamplerPlan plan = plan_input_resampler(c.rate);
        EXPECT_EQ(plan.kind, c.kind) << c.rate;
        EXPECT_EQ(plan.in_chunk, c.in_chunk) << c.rate;
        EXPECT_EQ(plan.out_chunk, c.out_chunk) << c.rate;
        EXPECT_EQ(plan.target_rate, c.target) << c.rate;
    }
    struct Delay {
        uint32_t rate;
        std::size_t delay;
    };
    for (const Delay d : {Delay{48000, 6}, Delay{44100, 6}, Delay{32000, 8}, Delay{24000, 11}, Delay{22050, 12},
                          Delay{11025, 24}, Delay{8000, 32}, Delay{96000, 3}}) {
        EXPECT_EQ(InputResampler(d.rate).delay(), d.delay) << d.rate;
    }
}

TEST(SixteenKilohertzRule, TailFlushCountsRealInputPlusTheFilterDelay) {
    struct Case {
        uint32_t rate;
        std::size_t pending;
        std::size_t flushed;
    };
    for (const Case c : {Case{44100, 440, 160}, Case{48000, 100, 40}, Case{48000, 0, 0}, Case{8000, 1, 34}}) {
        InputResampler resampler(c.rate);
        for (std::size_t i = 0; i < 3 * resampler.plan().in_chunk + c.pending; ++i) resampler.push(0.1f);
        ASSERT_EQ(resampler.pending(), c.pending);
        EXPECT_EQ(resampler.flush(), c.flushed) << c.rate << " " << c.pending;
        EXPECT_EQ(resampler.pending(), 0u);
    }
}

// A 1 kHz sine through the resampler matches the ideal 16 kHz sine: least-squares fit of
// amplitude and phase at 1 kHz, residual power against the fit's.
TEST(SixteenKilohertzRule, ResampledSineMatchesTheIdealSine) {
    constexpr double kMinimumSnrDb = 80.0;
    for (uint32_t rate : {48000u, 44100u, 8000u}) {
        InputResampler resampler(rate);
        std::vector<float> out;
        for (std::size_t i = 0; i < rate; ++i) {
            float x = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate));
            std::size_t produced = resampler.push(x);
            out.insert(out.end(), resampler.output(), resampler.output() + produced);
        }
        ASSERT_GT(out.size(), 15000u) << rate;
        // Skip the filter's start-up.
        const std::size_t first = 200;
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
        for (std::size_t n = first; n < out.size(); ++n) {
            double s = std::sin(2.0 * std::numbers::pi * 1000.0 * n / 16000.0);
            double c = std::cos(2.0 * std::numbers::pi * 1000.0 * n / 16000.0);
            ss += s * s; sc += s * c; cc += c * c; ys += out[n] * s; yc += out[n] * c;
        }
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det;
        const double b = (yc * ss - ys * sc) / det;
        double signal = 0, noise = 0;
        for (std::size_t n = first; n < out.size(); ++n) {
            double fit = a * std::sin(2.0 * std::numbers::pi * 1000.0 * n / 16000.0) +
                         b * std::cos(2.0 * std::numbers::pi * 1000.0 * n / 16000.0);
            signal += fit * fit;
            noise += (out[n] - fit) * (out[n] - fit);
        }
        const double snr_db = 10.0 * std::log10(signal / noise);
        EXPECT_GT(snr_db, kMinimumSnrDb) << rate;
        EXPECT_NEAR(std::sqrt(a * a + b * b), 0.5, 0.01) << rate;
    }
}

TEST(VoiceProcessor, FailedFrameIsWrittenUnprocessedExactlyOnce) {
    SwitchOn on;
    auto voice = VoiceProcessor::create(16000, 1600, scripted({0}));
    ASSERT_FALSE(voice->passthrough());
    auto written = std::make_shared<Written>();
    auto writer = memory_writer(written);
    for (std::size_t i = 0; i < 400; ++i) ASSERT_TRUE(voice->push_capture_sample(ramp(i), *writer, false).done());
    ASSERT_TRUE(writer->finalize().ok());
    EXPECT_TRUE(voice->passthrough());
    auto samples = written->copy();
    ASSERT_EQ(samples.size(), 400u);
    for (std::size_t i = 0; i < 400; ++i) EXPECT_EQ(samples[i], f32_to_pcm16(ramp(i))) << i;
}

// 160 + 37 samples: the tail frame holds 37 real samples; only those are written, processed
// when the tail frame succeeds and as they came when it fails.
TEST(VoiceProcessor, TailWritesOnlyTheRealSamples) {
    struct Case {
        const char* what;
        std::vector<int> failing_frames;
        float gain_of_tail;
        bool passthrough_after;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"tail processed", {}, 2.0f, false, 0},
        {"tail failed", {1}, 1.0f, true, 1},
    };
    for (const auto& c : cases) {
        SwitchOn on;
        audio_test::LogCapture log;
        auto voice = VoiceProcessor::create(16000, 1600, scripted(c.failing_frames));
        auto written = std::make_shared<Written>();
        auto writer = memory_writer(written);
        for (std::size_t i = 0; i < 160 + 37; ++i) ASSERT_TRUE(voice->push_capture_sample(ramp(i), *writer, false).done());
        ASSERT_TRUE(voice->flush_tail(*writer, false).done());
        ASSERT_TRUE(writer->finalize().ok());
        auto samples = written->copy();
        ASSERT_EQ(samples.size(), 197u) << c.what;
        EXPECT_EQ(samples[159], f32_to_pcm16(2.0f * ramp(159))) << c.what;
        EXPECT_EQ(samples[160], f32_to_pcm16(c.gain_of_tail * ramp(160))) << c.what;
        EXPECT_EQ(samples[196], f32_to_pcm16(c.gain_of_tail * ramp(196))) << c.what;
        EXPECT_EQ(voice->passthrough(), c.passthrough_after) << c.what;
        EXPECT_EQ(log.sink->containing("Voice preprocessing tail failed (audio preprocessing failed: injected failure); "
                                       "preserving the tail as pass-through audio")
                      .size(),
                  c.warnings)
            << c.what;
    }
}

TEST(VoiceProcessor, UnsupportedRateFallsBackToPassThroughWithAWarning) {
    SwitchOn on;
    audio_test::LogCapture log;
    for (uint32_t rate : {44101u, 0u}) {
        auto voice = VoiceProcessor::create(rate, 4410, scripted({}));
        EXPECT_TRUE(voice->passthrough());
        EXPECT_EQ(voice->processing_rate(), rate);
        const std::string expected = "Voice preprocessing unavailable at " + std::to_string(rate) +
                                     "Hz (unsupported preprocessing sample rate: " + std::to_string(rate) +
                                     "); preserving recording with pass-through audio";
        EXPECT_EQ(log.sink->containing(expected).size(), 1u) << rate;
    }
}

TEST(VoiceProcessor, PcmFramesTakeEverythingBufferedOnceTheMinimumIsReached) {
    auto voice = VoiceProcessor::create(16000, 1600);
    auto writer = memory_writer(std::make_shared<Written>());
    for (std::size_t i = 0; i < 1599; ++i) ASSERT_TRUE(voice->push_capture_sample(0.25f, *writer, true).done());
    EXPECT_FALSE(voice->take_pcm_frame(1600).has_value());
    ASSERT_TRUE(voice->push_capture_sample(0.25f, *writer, true).done());
    auto first = voice->take_pcm_frame(1600);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->data.size(), 4268u);
    EXPECT_EQ(first->data.back(), '=');
    EXPECT_NE(first->data[first->data.size() - 2], '=');
    EXPECT_EQ(first->sequence, 0u);
    EXPECT_EQ(first->data.substr(0, 4), "/x//");  // 8191 = 0x1FFF, little-endian
    for (std::size_t i = 0; i < 1700; ++i) ASSERT_TRUE(voice->push_capture_sample(0.0f, *writer, true).done());
    auto second = voice->take_pcm_frame(1600);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->sequence, 1u);
    EXPECT_EQ(voice->pcm_buffered(), 0u);
}

TEST(VoiceProcessor, WithoutStreamingNoFrameIsEverBuffered) {
    auto voice = VoiceProcessor::create(48000, 1600);
    auto written = std::make_shared<Written>();
    auto writer = memory_writer(written);
    for (std::size_t i = 0; i < 4800; ++i) ASSERT_TRUE(voice->push_capture_sample(0.1f, *writer, false).done());
    EXPECT_EQ(voice->pcm_buffered(), 0u);
    EXPECT_FALSE(voice->take_pcm_frame(1).has_value());
    ASSERT_TRUE(writer->finalize().ok());
    EXPECT_EQ(written->copy().size(), 1600u);
}

// Reported once, with its text; the frames go on without the file, at 16 kHz as at 48 kHz,
// where a whole converted chunk follows the failing sample.
TEST(VoiceProcessor, ProcessedWriteFailureIsReportedOnceAndTheFramesGoOn) {
    for (const uint32_t rate : {16000u, 48000u}) {
        SCOPED_TRACE(rate);
        auto voice = VoiceProcessor::create(rate, 1600);
        auto writer = memory_writer(std::make_shared<Written>(), 0);
        auto twin = VoiceProcessor::create(rate, 1600);  // the same audio into a file that works
        auto twin_writer = memory_writer(std::make_shared<Written>());
        std::vector<PushOutcome> failures;
        const std::size_t pushed = 3 * WavWriter::kBlockSamples * (rate / 16000);
        for (std::size_t i = 0; i < pushed; ++i) {
            const float x = 0.5f * static_cast<float>(std::sin(static_cast<double>(i) / 7.0));
            PushOutcome outcome = voice->push_capture_sample(x, *writer, true);
            if (!outcome.done()) failures.push_back(outcome);
            ASSERT_TRUE(twin->push_capture_sample(x, *twin_writer, true).done());
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].kind, PushOutcome::Kind::WriteFailure);
        EXPECT_EQ(failures[0].message, "Failed to write processed WAV: No space left on device (os error 28)");
        EXPECT_TRUE(voice->flush_tail(*writer, true).done());
        ASSERT_TRUE(twin->flush_tail(*twin_writer, true).done());
        EXPECT_GE(voice->pcm_buffered(), 3 * WavWriter::kBlockSamples);
        EXPECT_EQ(voice->take_pcm_frame(1)->data, twin->take_pcm_frame(1)->data);
    }
}

TEST(VoiceProcessor, RealGainControllerRunsAtSixteenKilohertz) {
    SwitchOn on;
    auto voice = VoiceProcessor::create(48000, 1600);
    ASSERT_FALSE(voice->passthrough());
    auto written = std::make_shared<Written>();
    auto writer = memory_writer(written);
    for (std::size_t i = 0; i < 48000; ++i) {
        float x = 0.05f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 300.0 * i / 48000.0));
        ASSERT_TRUE(voice->push_capture_sample(x, *writer, false).done());
    }
    ASSERT_TRUE(voice->flush_tail(*writer, false).done());
    ASSERT_TRUE(writer->finalize().ok());
    EXPECT_FALSE(voice->passthrough());
    const auto samples = written->copy();
    ASSERT_EQ(samples.size(), 16000u);
    // The controller lifts a quiet voice: the last half second is louder than the input, which
    // a processor that only copied (or only resampled) would leave as it was.
    double power = 0;
    for (std::size_t i = 8000; i < samples.size(); ++i) power += double(samples[i]) * samples[i];
    const double output_rms = std::sqrt(power / 8000.0);
    const double input_rms = 0.05 / std::sqrt(2.0) * 32767.0;
    EXPECT_GT(output_rms, 1.1 * input_rms) << "output RMS " << output_rms << ", input RMS " << input_rms;
}
