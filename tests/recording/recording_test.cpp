/*
 * Runs whole recordings against a simulated audio host: a test adds devices, starts, pushes sample
 * buffers into the host's latest stream, stops or cancels, then reads back the WAV files, the
 * answer and the emitted events. The fixture ties together a headless app, the host and an
 * AudioState built from one environment, whose hooks replace the clock, the sleep or the creation
 * of files. A hook changed later is followed by rebuild_state before the next start. Pushed audio
 * is waited for before the stop, since sample counts and frame numbers would otherwise depend on
 * timing. The stall check at the end calls its function directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "../audio/support.hpp"
#include "audio/input_loss.hpp"
#include "audio/mod.hpp"
#include "audio/samples.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "wav_reader.hpp"

using namespace app_lib::audio;
using platform::SampleFormat;
using platform::StreamConfig;
using platform::sim::SimAudioHost;
using platform::sim::SimDeviceSpec;
using recording_test::read_wav;

namespace {

// One sample of `format` for the value x in [-1, 1).
void append_sample(std::vector<uint8_t>& out, SampleFormat format, double x) {
    // Appends the value's own bytes in the machine's order. The width comes from the argument's
    // type, so the cast in each case below decides how many bytes a sample takes.
    auto put = [&out](auto value) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + sizeof(value));
    };
    // Signed formats scale by their largest positive value, so x near 1 cannot overflow. Unsigned
    // ones add the midpoint: at 8 bits, silence is 128, and x = 0.5 gives 63.5, rounded to 64,
    // hence 192.
    switch (format) {
        case SampleFormat::I8: put(static_cast<int8_t>(std::lround(x * 127))); break;
        case SampleFormat::U8: put(static_cast<uint8_t>(std::lround(x * 127) + 128)); break;
        case SampleFormat::I16: put(static_cast<int16_t>(std::lround(x * 32767))); break;
        case SampleFormat::U16: put(static_cast<uint16_t>(std::lround(x * 32767) + 32768)); break;
        case SampleFormat::I32: put(static_cast<int32_t>(std::llround(x * 2147483647.0))); break;
        // The sum is made in 64 bits, since it can pass the signed 32-bit range: x = 0.5 gives
        // 1073741824 + 2147483648 = 3221225472.
        case SampleFormat::U32: put(static_cast<uint32_t>(std::llround(x * 2147483647.0) + 2147483648LL)); break;
        // 9.2e18 is a little under 2^63 (about 9.223e18), so the cast stays in range for x near 1
        // or -1. A double outside the range would make the cast undefined.
        case SampleFormat::I64: put(static_cast<int64_t>(x * 9.2e18)); break;
        // Flipping the top bit shifts the signed value up by 2^63 without a signed overflow: 0
        // becomes 2^63, the unsigned midpoint.
        case SampleFormat::U64: put(static_cast<uint64_t>(static_cast<int64_t>(x * 9.2e18)) ^ (uint64_t{1} << 63)); break;
        case SampleFormat::F32: put(static_cast<float>(x)); break;
        case SampleFormat::F64: put(x); break;
    }
}

// `frames` frames of a 440 Hz tone at half scale, the same in every channel.
std::vector<uint8_t> tone(SampleFormat format, uint16_t channels, uint32_t rate, std::size_t frames, std::size_t offset = 0) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < frames; ++i) {
        // The offset counts frames already made, so buffers cut from one tone join without a jump:
        // the second buffer of 480 starts at frame 480 and not at phase zero again.
        const double x = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i + offset) / rate);
        // Channels are interleaved. As they carry the same value, averaging them into one keeps
        // the level, which lets a test compare the mono file with the tone.
        for (uint16_t c = 0; c < channels; ++c) append_sample(out, format, x);
    }
    return out;
}

// Members are initialised in the order declared, so home must stay before app: make_home sets
// XDG_DATA_HOME, and the app is constructed after that.
struct Fixture {
    std::filesystem::path home;
    audio_test::HeadlessApp app;
    std::shared_ptr<SimAudioHost> host = std::make_shared<SimAudioHost>();
    AudioEnvironment environment;
    std::unique_ptr<AudioState> state;

    static std::filesystem::path make_home() {
        // mkdtemp fills in the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/zarn-recording-XXXXXX";
        std::filesystem::path dir = mkdtemp(pattern);
        // The variable belongs to the whole process, and the 1 lets each new fixture overwrite the
        // folder set by the one before.
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        return dir;
    }

    Fixture() : home(make_home()) {
        environment.host = host;
        // A wait that goes through this hook returns at once, so it costs the tests no time.
        environment.sleep = [](std::chrono::milliseconds) {};
        // These streams deliver only what a test pushes: a pause between pushes on a busy machine
        // is no stall (server_hang_test.cpp covers those).
        environment.capture_stall_limit = std::chrono::minutes(1);
        state = std::make_unique<AudioState>(environment);
    }
    // The state goes first, with whatever recording it still holds, while the folder is there. The
    // other way round its files would be deleted from under it.
    ~Fixture() {
        state.reset();
        std::filesystem::remove_all(home);
    }
    // The new state is built from the environment as it is now, before the old one is destroyed.
    // Call it while nothing is recording, because a running recording would go with the old state.
    void rebuild_state() { state = std::make_unique<AudioState>(environment); }

    std::filesystem::path recordings() const { return home / "com.zarn.voice.test" / "recordings"; }
    std::vector<std::filesystem::path> recording_files() const {
        std::vector<std::filesystem::path> files;
        // A start can fail before the folder exists, and a test may delete it. That counts as no
        // files, where the iterator would throw.
        if (!std::filesystem::exists(recordings())) return files;
        for (auto& entry : std::filesystem::directory_iterator(recordings())) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    // Name and ranges are filled in only where the caller left them unset, but the default config
    // is overwritten each time. A device without one therefore has to be added to the host by
    // hand.
    int add_default(StreamConfig config, SimDeviceSpec device = {}) {
        if (!device.name) device.name = "Built-in Microphone";
        device.default_config = config;
        if (!device.ranges) device.ranges = std::vector<platform::SupportedInputRange>{};
        int id = host->add_device(device);
        host->set_default(id);
        return id;
    }
    framework::Result<StartResult> start(bool stream_pcm = false, std::optional<std::string> device = std::nullopt) {
        return start_recording(app.handle(), *state, stream_pcm, device);
    }
    bool active() { return *is_recording_active(*state); }
};

}  // namespace

// One second of sound in each sample format must give the same lengths, numbers and events, so a
// format whose conversion is wrong shows up under its own name in the trace.
TEST(Recording, EveryFormatRecordsBothFilesAndTheEventsInOrder) {
    const SampleFormat formats[] = {SampleFormat::I8,  SampleFormat::I16, SampleFormat::I32, SampleFormat::I64,
                                    SampleFormat::U8,  SampleFormat::U16, SampleFormat::U32, SampleFormat::U64,
                                    SampleFormat::F32, SampleFormat::F64};
    for (SampleFormat format : formats) {
        SCOPED_TRACE(platform::sample_format_name(format));
        Fixture f;
        f.add_default(StreamConfig{2, 48000, format});
        auto started = f.start(true);
        ASSERT_TRUE(started.ok()) << started.error_text();
        // Compared as JSON and not field by field, so the key names the page receives are fixed
        // too, and a device that was not asked for must be null and not left out.
        EXPECT_EQ(framework::Json(*started), framework::Json::parse(R"({"sample_rate":16000,"requested_device":null,
                   "selected_device":"Built-in Microphone","used_fallback":false})"));
        auto stream = f.host->last_stream();
        // 100 buffers of 480 frames are 48000 frames, one second at 48 kHz. The raw file keeps all
        // of them, and at a third of the rate the processed file holds 16000.
        for (std::size_t b = 0; b < 100; ++b) stream->push_bytes(tone(format, 2, 48000, 480, b * 480));
        ASSERT_TRUE(stream->wait_delivered());
        auto stopped = stop_recording(*f.state);
        ASSERT_TRUE(stopped.ok()) << stopped.error_text();
        EXPECT_FALSE(f.active());

        auto raw = read_wav(stopped->raw_file_path);
        auto processed = read_wav(stopped->file_path);
        ASSERT_TRUE(raw && processed);
        EXPECT_EQ(raw->format, 1);
        EXPECT_EQ(raw->channels, 1);
        EXPECT_EQ(raw->bits, 16);
        EXPECT_EQ(raw->sample_rate, 48000u);
        EXPECT_EQ(raw->samples.size(), 48000u);
        EXPECT_EQ(processed->channels, 1);
        EXPECT_EQ(processed->bits, 16);
        EXPECT_EQ(processed->sample_rate, 16000u);
        EXPECT_EQ(processed->samples.size(), 16000u);
        // Frame 12 is at phase 0.691, where the sine is about 0.637, so about 10443 is expected.
        // The tolerance is wide for the 8-bit formats, in which one step is 256 of the 16-bit
        // scale.
        EXPECT_NEAR(raw->samples[12], 16383 * std::sin(2.0 * std::numbers::pi * 440.0 * 12 / 48000), 300);

        EXPECT_EQ(stopped->duration_secs, 1.0f);
        EXPECT_EQ(stopped->sample_rate, 16000u);
        // 16000 samples make ten frames of 1600, numbered from 0, so the last is 9. Nothing is
        // left over, hence no final frame in the answer.
        EXPECT_EQ(stopped->last_pcm_sequence, std::optional<uint64_t>(9));
        EXPECT_FALSE(stopped->final_pcm_frame.has_value());

        // Ten windows of 100 ms; in each closing buffer: level, overlay level, then the frame.
        std::vector<std::string> names;
        uint64_t next_sequence = 0;
        for (auto& event : f.app.events()) {
            names.push_back(event.event);
            if (event.event == kPcmFrameEvent) {
                // The payload must match a counter that starts at 0, so a gap, a repeat or a swap
                // fails here at the frame concerned.
                EXPECT_EQ(event.payload["sequence"], next_sequence++);
            }
        }
        std::vector<std::string> expected;
        for (int w = 0; w < 10; ++w) expected.insert(expected.end(), {kAudioLevelEvent, kOverlayLevelEvent, kPcmFrameEvent});
        EXPECT_EQ(names, expected);
    }
}

// The raw file keeps the capture rate whatever it is, while the processed file follows the stream
// rate in the answer. 8000 is raised to 16000, and 16001 and 44101 stay as they are.
TEST(Recording, StreamRateIsSixteenKilohertzWhereTheRuleAllowsIt) {
    struct Case {
        uint32_t capture;
        uint32_t stream;
    };
    for (const Case c : {Case{8000, 16000}, Case{11025, 16000}, Case{16000, 16000}, Case{22050, 16000},
                         Case{44100, 16000}, Case{48000, 16000}, Case{96000, 16000}, Case{16001, 16001},
                         Case{44101, 44101}}) {
        Fixture f;
        f.add_default(StreamConfig{1, c.capture, SampleFormat::F32});
        auto started = f.start();
        ASSERT_TRUE(started.ok()) << c.capture << ": " << started.error_text();
        EXPECT_EQ(started->sample_rate, c.stream) << c.capture;
        auto stopped = stop_recording(*f.state);
        ASSERT_TRUE(stopped.ok());
        EXPECT_EQ(read_wav(stopped->file_path)->sample_rate, c.stream) << c.capture;
        EXPECT_EQ(read_wav(stopped->raw_file_path)->sample_rate, c.capture) << c.capture;
    }
}

// Each case breaks the start at a different step. The later the step, the more there is to undo: a
// stream already built, or a file already created.
TEST(Recording, FailedStartsLeaveNoFileAndAnIdleState) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> arrange;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"no device", [](Fixture&) {}, "No input device available"},
        {"no format",
         [](Fixture& f) {
             // Added by hand, because add_default would give the device the very config this case
             // needs it to lack.
             SimDeviceSpec device;
             device.name = "Mic";
             f.host->set_default(f.host->add_device(device));
         },
         "No supported input config: device reported neither a default config nor a 16kHz-capable range"},
        {"build fails",
         [](Fixture& f) {
             SimDeviceSpec device;
             device.build_failure = platform::kDeviceNotAvailableText;
             f.add_default(StreamConfig{1, 48000, SampleFormat::F32}, device);
         },
         "Failed to build input stream: The requested device is no longer available. For example, it has been "
         "unplugged."},
        {"play fails",
         [](Fixture& f) {
             SimDeviceSpec device;
             device.play_failure = "device busy";
             f.add_default(StreamConfig{1, 48000, SampleFormat::F32}, device);
         },
         "Failed to start stream: A backend-specific error has occurred: device busy"},
        {"raw file fails",
         [](Fixture& f) {
             f.add_default(StreamConfig{1, 48000, SampleFormat::F32});
             f.environment.create_wav = [](const std::filesystem::path& path, uint32_t rate) {
                 // Only the raw file fails. The processed one is really created before it, so the
                 // empty folder checked below shows that it was removed again.
                 if (path.filename().string().ends_with("-raw.wav")) {
                     return WavCreated{nullptr, WavCreateError{"Read-only file system (os error 30)", false}};
                 }
                 return create_wav_file(path, rate);
             };
             f.rebuild_state();
         },
         "Failed to create raw WAV: Read-only file system (os error 30)"},
        {"processed file fails",
         [](Fixture& f) {
             f.add_default(StreamConfig{1, 48000, SampleFormat::F32});
             // Both creations would fail here, yet the answer names the processed file: it is the
             // one created first.
             f.environment.create_wav = [](const std::filesystem::path&, uint32_t) {
                 return WavCreated{nullptr, WavCreateError{"Read-only file system (os error 30)", false}};
             };
             f.rebuild_state();
         },
         "Failed to create processed WAV: Read-only file system (os error 30)"},
        {"capture rate 0 cannot be written as WAV",
         [](Fixture& f) { f.add_default(StreamConfig{1, 0, SampleFormat::F32}); }, "Failed to create processed WAV: "},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.arrange(f);
        auto started = f.start();
        ASSERT_FALSE(started.ok()) << c.what;
        // Only the beginning is compared, since the last case gives just the prefix and leaves the
        // reason after it open.
        EXPECT_TRUE(started.error_text().starts_with(c.answer)) << c.what << ": " << started.error_text();
        EXPECT_TRUE(f.recording_files().empty()) << c.what;
        EXPECT_FALSE(f.active()) << c.what;
        // Looks at every stream the host made, so a stream that was built but could not be played,
        // or whose files failed, must not stay open.
        for (auto& stream : f.host->streams()) EXPECT_TRUE(stream->destroyed()) << c.what;
    }
}

TEST(Recording, SecondStartIsRefusedAndTheFirstGoesOn) {
    Fixture f;
    f.add_default(StreamConfig{1, 16000, SampleFormat::I16});
    ASSERT_TRUE(f.start().ok());
    EXPECT_EQ(f.start().error_text(), "Already recording");
    auto stream = f.host->last_stream();
    // The refusal comes before a device is opened: the host has still made just one stream, which
    // is the first recording's.
    EXPECT_EQ(f.host->streams().size(), 1u);
    stream->push(std::vector<int16_t>(1600, 100));
    ASSERT_TRUE(stream->wait_delivered());
    auto stopped = stop_recording(*f.state);
    ASSERT_TRUE(stopped.ok());
    EXPECT_EQ(read_wav(stopped->raw_file_path)->samples.size(), 1600u);
    EXPECT_EQ(stop_recording(*f.state).error_text(), "Not recording");
}

TEST(Recording, RequestedDeviceIsTrimmedAndFallsBackWhenMissing) {
    audio_test::LogCapture log;
    Fixture f;
    f.add_default(StreamConfig{1, 16000, SampleFormat::I16});
    SimDeviceSpec usb;
    usb.name = "USB Mic";
    usb.default_config = StreamConfig{1, 16000, SampleFormat::I16};
    f.host->add_device(usb);
    // The answer carries the trimmed name, while the log line below keeps the request as it came,
    // spaces included.
    auto chosen = f.start(false, std::string("  USB Mic "));
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->selected_device, "USB Mic");
    EXPECT_EQ(chosen->requested_device, std::optional<std::string>("USB Mic"));
    EXPECT_FALSE(chosen->used_fallback);
    EXPECT_EQ(log.sink->containing("device='USB Mic' requested=Some(\"  USB Mic \") used_fallback=false "
                                   "capture_sample_rate=16000 stream_sample_rate=16000 channels=1 sample_format=I16")
                  .size(),
              1u);
    // The next start would be refused while this recording runs.
    ASSERT_TRUE(cancel_recording(*f.state).ok());
    auto fallback = f.start(false, std::string("Gone\nMic"));
    ASSERT_TRUE(fallback.ok());
    EXPECT_EQ(fallback->selected_device, "Built-in Microphone");
    EXPECT_TRUE(fallback->used_fallback);
    // Names from outside reach the log escaped.
    EXPECT_EQ(log.sink->containing("requested mic 'Gone\\nMic' unavailable").size(), 3u);
    // The newline is written as a backslash and an n, so a device name cannot break one log entry
    // into two.
    EXPECT_EQ(log.sink->containing("requested=Some(\"Gone\\nMic\")").size(), 1u);
}

TEST(Recording, FinalFrameAndSequenceNumbersAtStop) {
    struct Case {
        const char* what;
        bool stream_pcm;
        int full_frames;
        std::size_t waiting;
        std::optional<uint64_t> final_sequence;
        std::optional<uint64_t> last_sequence;
    };
    // At 16 kHz a frame is 1600 samples, so five pushes give frames 0 to 4. Another 300 samples
    // are too few for a frame and come back with the stop as number 5; without them the last
    // number stays 4. With nothing sent or no streaming there is no number at all.
    const Case cases[] = {
        {"five sent, 300 waiting", true, 5, 300, 5, 5},
        {"five sent, nothing waiting", true, 5, 0, std::nullopt, 4},
        {"nothing ever", true, 0, 0, std::nullopt, std::nullopt},
        {"not streaming", false, 5, 300, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.add_default(StreamConfig{1, 16000, SampleFormat::I16});
        ASSERT_TRUE(f.start(c.stream_pcm).ok());
        auto stream = f.host->last_stream();
        for (int i = 0; i < c.full_frames; ++i) stream->push(std::vector<int16_t>(1600, 1000));
        if (c.waiting) stream->push(std::vector<int16_t>(c.waiting, 1000));
        ASSERT_TRUE(stream->wait_delivered());
        auto stopped = stop_recording(*f.state);
        ASSERT_TRUE(stopped.ok()) << c.what;
        EXPECT_EQ(stopped->final_pcm_frame_sequence, c.final_sequence) << c.what;
        EXPECT_EQ(stopped->last_pcm_sequence, c.last_sequence) << c.what;
        EXPECT_EQ(stopped->final_pcm_frame.has_value(), c.final_sequence.has_value()) << c.what;
        if (stopped->final_pcm_frame) {
            // 300 samples of 16 bits are 600 bytes, and as Base64, four characters for three
            // bytes, that is 800.
            EXPECT_EQ(stopped->final_pcm_frame->size(), 800u) << c.what;  // 300 samples
        }
        framework::Json json = *stopped;
        // The same seven keys in all four cases, so a missing frame or number is sent as null and
        // its key is not dropped.
        EXPECT_EQ(json.size(), 7u);
    }
}

TEST(Recording, NoCallbackRunsAfterStopAndTheCaptureErrorFailsTheStop) {
    Fixture f;
    f.add_default(StreamConfig{1, 16000, SampleFormat::F32});
    ASSERT_TRUE(f.start().ok());
    auto stream = f.host->last_stream();
    stream->push(std::vector<float>(1600, 0.1f));
    ASSERT_TRUE(stream->wait_delivered());
    auto stopped = stop_recording(*f.state);
    ASSERT_TRUE(stopped.ok());
    EXPECT_TRUE(stream->destroyed());
    // The count is taken after the stop and before the extra push, so any later delivery shows as
    // a difference.
    const std::size_t delivered = stream->delivered_buffers();
    stream->push(std::vector<float>(1600, 0.1f));
    // A capture thread still running would deliver this buffer within the wait.
    stream->wait_delivered(500);
    EXPECT_EQ(stream->delivered_buffers(), delivered);
    EXPECT_EQ(read_wav(stopped->raw_file_path)->samples.size(), 1600u);

    // A raw write that fails mid-recording: the stop answers its text and removes both files.
    f.environment.create_wav = [](const std::filesystem::path& path, uint32_t rate) {
        auto created = create_wav_file(path, rate);
        // The processed file keeps its real writer. For the raw one the file is created as well
        // and only the writer is swapped for one in memory that reports a full disk.
        if (path.filename().string().ends_with("-raw.wav")) {
            auto written = std::make_shared<audio_test::Written>();
            return WavCreated{audio_test::memory_writer(written, 0), std::nullopt};
        }
        return created;
    };
    f.rebuild_state();
    std::error_code ignored;
    // Clears away the two files of the first recording, so the check for an empty folder below is
    // about this one alone.
    std::filesystem::remove_all(f.recordings(), ignored);
    ASSERT_TRUE(f.start().ok());
    // Ten samples more than a block, so a full block is due for writing while the recording still
    // runs and not just when the file is closed.
    f.host->last_stream()->push(std::vector<float>(WavWriter::kBlockSamples + 10, 0.1f));
    ASSERT_TRUE(f.host->last_stream()->wait_delivered());
    EXPECT_EQ(stop_recording(*f.state).error_text(), "Failed to write raw WAV: No space left on device (os error 28)");
    EXPECT_TRUE(f.recording_files().empty());
    EXPECT_FALSE(f.active());
}

TEST(Recording, CancelDiscardsBothFilesAndIsFineWhenIdle) {
    Fixture f;
    EXPECT_TRUE(cancel_recording(*f.state).ok());
    f.add_default(StreamConfig{1, 48000, SampleFormat::I16});
    ASSERT_TRUE(f.start(true).ok());
    f.host->last_stream()->push(std::vector<int16_t>(4800, 500));
    ASSERT_TRUE(f.host->last_stream()->wait_delivered());
    // Both files exist while recording, so finding none after the cancel means that they were
    // deleted and not that they were never made.
    EXPECT_EQ(f.recording_files().size(), 2u);
    cancel_active_recording(*f.state);
    EXPECT_TRUE(f.recording_files().empty());
    EXPECT_FALSE(f.active());
    EXPECT_TRUE(f.host->last_stream()->destroyed());
    EXPECT_EQ(stop_recording(*f.state).error_text(), "Not recording");
}

// The disk fills during a recording: its files are lost either way, but audio that streamed to
// the relay still makes a dictation, so the stop answers it, with why the files are gone.
TEST(Recording, FilesThatCannotBeWrittenFailTheStopUnlessTheAudioStreamed) {
    for (const bool stream_pcm : {false, true}) {
        SCOPED_TRACE(stream_pcm ? "streamed" : "not streamed");
        Fixture f;
        f.add_default(StreamConfig{1, 16000, SampleFormat::I16});
        f.environment.create_wav = [](const std::filesystem::path& path, uint32_t rate) {
            auto created = create_wav_file(path, rate);
            // The processed file is written normally. One failing file is enough to lose both,
            // which the empty folder below confirms.
            if (!path.filename().string().ends_with("-raw.wav")) return created;
            return WavCreated{audio_test::memory_writer(std::make_shared<audio_test::Written>(), 0), std::nullopt};
        };
        f.rebuild_state();
        ASSERT_TRUE(f.start(stream_pcm).ok());
        auto stream = f.host->last_stream();
        for (int b = 0; b < 5; ++b) stream->push(std::vector<int16_t>(WavWriter::kBlockSamples, 1000));
        ASSERT_TRUE(stream->wait_delivered());
        auto stopped = stop_recording(*f.state);
        const std::string why = "Failed to write raw WAV: No space left on device (os error 28)";
        EXPECT_TRUE(f.recording_files().empty());
        EXPECT_FALSE(f.active());
        if (!stream_pcm) {
            EXPECT_EQ(stopped.error_text(), why);
            // The answer here is an error and holds no value, so the checks below must not look
            // into it.
            continue;
        }
        ASSERT_TRUE(stopped.ok()) << stopped.error_text();
        EXPECT_EQ(stopped->files_error, std::optional<std::string>(why));
        // The length is counted from the captured audio and does not depend on the files: five
        // blocks of samples at 16000 a second.
        EXPECT_EQ(stopped->duration_secs, 5.0f * WavWriter::kBlockSamples / 16000.0f);
        const auto frames = f.app.events_named(kPcmFrameEvent);
        // Frames count from 0, so n events end at n - 1. A final frame travels in the answer and
        // not as an event, and takes the next number: after four events the last is 3, or 4 with a
        // final frame.
        EXPECT_EQ(stopped->last_pcm_sequence, std::optional<uint64_t>(frames.size() - (stopped->final_pcm_frame ? 0 : 1)));
        EXPECT_EQ(framework::Json(*stopped)["files_error"], why);
    }
    // Without trouble the answer has no such key.
    Fixture f;
    // A fresh fixture, whose environment still creates real files.
    f.add_default(StreamConfig{1, 16000, SampleFormat::I16});
    ASSERT_TRUE(f.start(true).ok());
    EXPECT_FALSE(framework::Json(*stop_recording(*f.state)).contains("files_error"));
}

// A microphone pulled out, or the sound server gone, in the middle of a recording.
TEST(Recording, AnInputThatGoesAwayIsFollowedByTheDefaultInputOrReported) {
    struct Case {
        const char* what;
        bool default_left;       // another input is the system default afterwards
        bool default_opens;      // and a stream can be built on it
    };
    for (const Case c : {Case{"the default input takes over", true, true}, Case{"no input is left", false, false},
                         Case{"the default input cannot be opened", true, false}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        SimDeviceSpec built_in;
        // This does not disturb the start, which asks for the USB microphone. It takes effect when
        // the recording tries to move over to this device.
        if (!c.default_opens) built_in.build_failure = "Failed to build input stream: busy";
        f.add_default(StreamConfig{2, 48000, SampleFormat::F32}, built_in);
        SimDeviceSpec usb;
        usb.name = "USB Mic";
        usb.default_config = StreamConfig{1, 16000, SampleFormat::I16};
        const int usb_id = f.host->add_device(usb);
        ASSERT_TRUE(f.start(true, std::string("USB Mic")).ok());
        auto lost = f.host->last_stream();
        lost->push(std::vector<int16_t>(1600, 1000));
        // The first 1600 samples must be in before the device goes, or the lengths checked at the
        // end would vary.
        ASSERT_TRUE(lost->wait_delivered());

        // The device list and the default change before the error is raised, so the search for a
        // replacement already sees the new situation.
        f.host->remove_device(usb_id);
        if (!c.default_left) f.host->set_default(std::nullopt);
        // A passing fault does not end the recording; the end of the stream does, and only once.
        lost->inject_error(platform::backend_specific_error("overrun"));
        lost->inject_error(platform::kDeviceNotAvailableText, true);
        std::vector<framework::headless::EmittedEvent> told;
        // The event does not come at once, so it is polled for: at most 250 waits of 20 ms, five
        // seconds in all, ending as soon as one is seen.
        for (int i = 0; i < 250 && told.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            told = f.app.events_named(kRecordingInputLostEvent);
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_FALSE(told[0].target.has_value());  // every window
        EXPECT_TRUE(lost->destroyed());
        EXPECT_TRUE(f.active());  // the page ends it, with what was captured

        // Both are needed: an input that is the default and one that opens. If either fails, the
        // event still goes out, with no fallback and a null device.
        const bool followed = c.default_left && c.default_opens;
        EXPECT_EQ(told[0].payload, (framework::Json{{"reason", platform::kDeviceNotAvailableText},
                                                    {"lost_device", "USB Mic"},
                                                    {"used_fallback", followed},
                                                    {"selected_device", followed ? framework::Json("Built-in Microphone")
                                                                                 : framework::Json(nullptr)}}));
        if (followed) {
            // Opened in the recording's own format: both files and the frame numbers go on.
            auto replacement = f.host->last_stream();
            ASSERT_NE(replacement, lost);
            EXPECT_EQ(replacement->device_name(), "Built-in Microphone");
            // The built-in device's own default is two channels at 48000 in F32. Opened that way,
            // its samples would not fit the files already begun at one channel and 16000.
            EXPECT_EQ(replacement->config().channels, 1);
            EXPECT_EQ(replacement->config().sample_rate, 16000u);
            EXPECT_EQ(replacement->config().sample_format, SampleFormat::I16);
            // Negative where the lost device sent positive values, so the last sample of the file
            // tells which device it came from.
            replacement->push(std::vector<int16_t>(1600, -1000));
            ASSERT_TRUE(replacement->wait_delivered());
        }
        auto stopped = stop_recording(*f.state);
        ASSERT_TRUE(stopped.ok()) << stopped.error_text();
        auto raw = read_wav(stopped->raw_file_path);
        ASSERT_TRUE(raw.has_value());
        // 1600 samples from the lost device, and 1600 more when another took over. Each 1600 is
        // one full frame, so the last number is 0 or 1.
        ASSERT_EQ(raw->samples.size(), followed ? 3200u : 1600u);
        // Capture passes through float on the way to the file, so the expected value is put
        // through the same conversion and not written as a plain 1000.
        EXPECT_EQ(raw->samples.front(), f32_to_pcm16(1000.0f / 32768.0f));
        if (followed) {
            EXPECT_EQ(raw->samples.back(), f32_to_pcm16(-1000.0f / 32768.0f));
        }
        EXPECT_EQ(stopped->last_pcm_sequence, std::optional<uint64_t>(followed ? 1 : 0));
    }
}

TEST(Recording, FilesAreCreatedExclusivelyWithTheNextFreeNumber) {
    Fixture f;
    f.add_default(StreamConfig{1, 16000, SampleFormat::I16});
    uint64_t now = 1700000000123;
    // The hook holds a reference, so changing now later moves the clock without building the state
    // again.
    f.environment.system_millis = [&now] { return now; };
    f.rebuild_state();
    ASSERT_TRUE(f.start().ok());
    f.host->last_stream()->push(std::vector<int16_t>(1600, 700));
    ASSERT_TRUE(f.host->last_stream()->wait_delivered());
    auto first = stop_recording(*f.state);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(std::filesystem::path(first->file_path).filename(), "recording-1700000000123.wav");
    EXPECT_EQ(std::filesystem::path(first->raw_file_path).filename(), "recording-1700000000123-raw.wav");
    // The clock stepped back: the earlier recording stays whole.
    ASSERT_TRUE(f.start().ok());
    // No audio was pushed: a recording that captured nothing still stops without an error.
    auto second = stop_recording(*f.state);
    ASSERT_TRUE(second.ok());
    // The clock still gives ...123, but that name is taken, so the number goes up by one.
    // Overwriting would have left the first raw file without its 1600 samples.
    EXPECT_EQ(std::filesystem::path(second->file_path).filename(), "recording-1700000000124.wav");
    EXPECT_EQ(read_wav(first->raw_file_path)->samples.size(), 1600u);
    now = 0;  // a clock before 1970
    ASSERT_TRUE(f.start().ok());
    auto third = stop_recording(*f.state);
    // 0 is a number like any other here, and as no file has it yet, it is used unchanged.
    EXPECT_EQ(std::filesystem::path(third->raw_file_path).filename(), "recording-0-raw.wav");
}

TEST(Recording, StallCheck) {
    struct Case {
        uint64_t frames;
        float wall;
        uint32_t rate;
        uint64_t expected;
        bool stalled;
    };
    // Expected is wall time times rate: 2.0 s at 48000 is 96000. Half of that is the limit, and
    // 48000 frames just pass where 47999 do not. Under two seconds nothing is called stalled yet,
    // so 0 frames in 1.9 s pass. With a rate or time of 0 nothing is expected, and so nothing can
    // be missing.
    for (const Case c : {Case{47999, 2.0f, 48000, 96000, true}, Case{48000, 2.0f, 48000, 96000, false},
                         Case{0, 1.9f, 48000, 91200, false}, Case{10, 3.0f, 0, 0, false}, Case{10, 0.0f, 48000, 0, false}}) {
        CaptureAssessment a = assess_capture(c.frames, c.wall, c.rate);
        EXPECT_EQ(a.expected, c.expected) << c.frames << " " << c.wall;
        EXPECT_EQ(a.stalled, c.stalled) << c.frames << " " << c.wall;
    }
    // With nothing expected there is nothing to divide by, and the ratio is given as 1, as if all
    // had arrived.
    EXPECT_EQ(assess_capture(10, 3.0f, 0).ratio, 1.0f);
    StopResult zero_rate;
    // 10 divided by 0 is infinity in floating point. JSON has no such number, so the answer must
    // carry null.
    zero_rate.duration_secs = 10.0f / 0.0f;
    EXPECT_TRUE(framework::Json(zero_rate)["duration_secs"].is_null());
}
