// Throughput of the whole capture callback (mono mix, raw file, resampling, optional
// preprocessing, processed file, level windows and events, audio frames) and the
// allocations it makes per buffer.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <numbers>
#include <string>
#include <system_error>

#include "audio/capture.hpp"
#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"

namespace {

// Raised by the replaced operator new, whichever thread asks. The benchmark uses only differences
// between two readings, so allocations made before main do no harm.
std::atomic<uint64_t> allocations{0};

}  // namespace

// Replaces the allocation function of the whole program, so what the libraries allocate through it
// counts too. The standard array and nothrow forms forward here by default; over-aligned ones do
// not. A size of zero asks for one byte, because malloc(0) may return null, which would be taken
// for a failure.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The memory comes from malloc, so both forms have to hand it to free; the default ones need not
// match.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace app_lib::audio;

// The headless loop without its test record of every emitted event, so events cost what
// posting them to the loop costs.
class QuietBackend : public framework::headless::HeadlessBackend {
public:
    void observe_emit(const std::optional<std::string>&, const std::string&, const framework::Json&) override {}
};

// The WAV files' folder: a run's own, made with a name nobody can guess in the temporary folder
// (TMPDIR), and removed with its files when the run ends.
class RunFolder {
public:
    RunFolder() {
        // mkdtemp replaces the six X characters in place, so the pattern is a writable string and
        // the path is taken from it only after the call succeeded.
        std::string pattern = (std::filesystem::temp_directory_path() / "zarn-capture-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::filesystem::filesystem_error("cannot make the benchmark's folder", pattern,
                                                    std::error_code(errno, std::generic_category()));
        }
        path_ = pattern;
    }
    ~RunFolder() {
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor; the folder then stays behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still refers to it.
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& run_folder() {
    // Made at the first call and destroyed at normal program exit, so all runs share one folder.
    static const RunFolder folder;
    return folder.path();
}

// The backend is declared before the runner: it exists when the constructor hands it to the
// builder, and the runner is destroyed first.
struct App {
    std::shared_ptr<QuietBackend> backend = std::make_shared<QuietBackend>();
    std::unique_ptr<framework::headless::HeadlessRunner> runner;
    App() {
        framework::Builder builder(backend);
        framework::AppConfig config;
        config.identifier = "com.zarn.voice.bench";
        auto built = builder.build(std::move(config));
        runner = std::make_unique<framework::headless::HeadlessRunner>(backend, std::move(**built));
    }
};

// Converts a value in -1..1. Integers use the 16-bit scale whatever T is: 0.3 becomes 9830 for
// int16_t.
template <class T>
T sample_of(double x) {
    if constexpr (std::is_floating_point_v<T>) return static_cast<T>(x);
    else return static_cast<T>(std::lround(x * 32767));
}

// Sets up a fresh capture state, warms it up with one pass over the audio, then times one callback
// per iteration and sorts its allocations by whether the buffer emitted events.
template <class T>
void run(benchmark::State& bench, uint32_t rate, uint16_t channels, std::size_t frames, bool preprocessing) {
    // Has to precede the creation of the voice processor, whose mode is compared with this switch
    // below.
    if (preprocessing) setenv("ZARN_ENABLE_VOICE_PREPROCESSING", "1", 1);
    else unsetenv("ZARN_ENABLE_VOICE_PREPROCESSING");
    // One per instantiation of the template, so the float and int16_t runs each build their own
    // and reuse it in later calls.
    static App app;
    const std::filesystem::path& folder = run_folder();
    // The library may call this function several times for one case, and the file names stay the
    // same.
    std::filesystem::remove(folder / "raw.wav");
    std::filesystem::remove(folder / "processed.wav");

    // Both lengths are 100 ms: 4800 samples at 48000 Hz, 4410 at 44100 Hz. The final true turns
    // streaming on, so audio frames are emitted and a failed write does not stop the callback.
    CaptureCallbackState state{app.runner->handle(), {}, channels, rate * 100u / 1000u,
                               target_rate(rate) * 100u / 1000u, LowInputDetector{}, rate, true};
    state.parts.raw_writer = make_shared_part<WriterSlot>(std::move(create_wav_file(folder / "raw.wav", rate).writer));
    state.parts.processed_writer =
        make_shared_part<WriterSlot>(std::move(create_wav_file(folder / "processed.wav", target_rate(rate)).writer));
    state.parts.voice_processor =
        make_shared_part<std::unique_ptr<VoiceProcessor>>(VoiceProcessor::create(rate, state.pcm_frame_len));
    // Pass-through must be the opposite of preprocessing; if the two are equal, the figures would
    // describe the wrong mode.
    if ((*state.parts.voice_processor->lock())->passthrough() == preprocessing) {
        bench.SkipWithError("preprocessing switch not honoured");
        return;
    }
    state.parts.frames_written = make_shared_part<uint64_t>(uint64_t{0});
    std::vector<float> level;
    // Room for exactly one window. Buffers of 480 frames fill 4800 evenly, but the fifth of 1024
    // brings the size to 5120 and makes the vector grow, which the warm-up absorbs.
    level.reserve(state.level_window_len);
    state.parts.level_buffer = make_shared_part<std::vector<float>>(std::move(level));
    state.parts.capture_error = make_shared_part<std::optional<std::string>>();

    // One second of speech-like audio, cycled buffer by buffer.
    std::vector<T> second(static_cast<std::size_t>(rate) * channels);
    for (std::size_t i = 0; i < rate; ++i) {
        // A 220 Hz tone whose peak swings between 0.06 and 0.3 three times a second.
        const double x = 0.3 * std::sin(2 * std::numbers::pi * 220.0 * i / rate) *
                         (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3.0 * i / rate));
        for (uint16_t c = 0; c < channels; ++c) second[i * channels + c] = sample_of<T>(x);
    }
    const std::size_t buffer_samples = frames * channels;
    // Only whole buffers are used: 48000 frames in buffers of 1024 give 46, and the last 896
    // frames are never played.
    const std::size_t buffers_per_second = second.size() / buffer_samples;

    // The first buffers fill the capacities; the figure counts the steady state after them.
    std::size_t next = 0;
    for (std::size_t i = 0; i < buffers_per_second; ++i, next = (next + 1) % buffers_per_second) {
        capture_data_callback<T>(state, second.data() + next * buffer_samples, buffer_samples);
    }
    uint64_t buffers = 0;
    uint64_t event_buffers = 0;  // buffers that emitted at least one event
    uint64_t allocations_in_quiet_buffers = 0;
    const uint64_t before = allocations.load();
    for (auto _ : bench) {
        // These readings are taken outside the counted span, so only the callback lies between the
        // two allocation counts.
        const std::size_t level_before = state.parts.level_buffer->lock()->size();
        const uint64_t sequence_before = (*state.parts.voice_processor->lock())->pcm_sequence();
        const uint64_t a = allocations.load(std::memory_order_relaxed);
        capture_data_callback<T>(state, second.data() + next * buffer_samples, buffer_samples);
        const uint64_t made = allocations.load(std::memory_order_relaxed) - a;
        // A quiet buffer adds exactly `frames` samples to the level buffer. An emitted window
        // clears it: 4320 before and 480 more reach 4800, and the size is then 0. A changed
        // sequence number tells of an audio frame.
        const bool emitted = state.parts.level_buffer->lock()->size() < level_before + frames ||
                             (*state.parts.voice_processor->lock())->pcm_sequence() != sequence_before;
        if (emitted) ++event_buffers;
        else allocations_in_quiet_buffers += made;
        next = (next + 1) % buffers_per_second;
        ++buffers;
    }
    // Read before the counters are filled, since adding entries to their map allocates.
    const uint64_t total = allocations.load() - before;
    // While streaming, a failed write is stored but the callback goes on, so it has to be looked
    // for here.
    if (auto error = *state.parts.capture_error->lock()) bench.SkipWithError(error->c_str());
    bench.SetItemsProcessed(static_cast<int64_t>(buffers * frames));
    // Seconds of audio divided by the measured time: 2 means twice as fast as real time.
    bench.counters["x_realtime"] = benchmark::Counter(static_cast<double>(buffers * frames) / rate,
                                                      benchmark::Counter::kIsRate);
    bench.counters["allocs_per_buffer"] = static_cast<double>(total) / static_cast<double>(buffers);
    bench.counters["allocs_per_buffer_without_events"] =
        buffers > event_buffers
            ? static_cast<double>(allocations_in_quiet_buffers) / static_cast<double>(buffers - event_buffers)
            : 0.0;
    bench.counters["allocs_per_event_buffer"] =
        event_buffers ? static_cast<double>(total - allocations_in_quiet_buffers) / static_cast<double>(event_buffers) : 0.0;
    (void)(*state.parts.raw_writer->lock())->finalize();
    (void)(*state.parts.processed_writer->lock())->finalize();
}

void BM_Capture48kStereoF32(benchmark::State& bench) {
    run<float>(bench, 48000, 2, static_cast<std::size_t>(bench.range(0)), bench.range(1) != 0);
}
void BM_Capture44kMonoI16(benchmark::State& bench) {
    run<int16_t>(bench, 44100, 1, static_cast<std::size_t>(bench.range(0)), bench.range(1) != 0);
}

// The product gives four cases; range(0) is the frames per buffer and range(1) the preprocessing
// switch.
BENCHMARK(BM_Capture48kStereoF32)->ArgsProduct({{480, 1024}, {0, 1}})->ArgNames({"frames", "preprocessing"});
BENCHMARK(BM_Capture44kMonoI16)->ArgsProduct({{480, 1024}, {0, 1}})->ArgNames({"frames", "preprocessing"});

}  // namespace

BENCHMARK_MAIN();
