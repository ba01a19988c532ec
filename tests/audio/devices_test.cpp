/*
 * Checks how input devices are listed, how a requested name is matched, when the default device is
 * used instead, and which stream format is picked, all against a simulated host. Each test fills a
 * host with device specs, calls one step of the selection and compares the result, the log lines
 * and the number of enumerations. Waiting between attempts goes through a Sleeper passed in by the
 * caller, so the tests record the pauses instead of sitting through them.
 */
#include <gtest/gtest.h>

#include "audio/devices.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "support.hpp"

using namespace app_lib::audio;
using platform::SampleFormat;
using platform::StreamConfig;
using platform::SupportedInputRange;
using platform::sim::SimAudioHost;
using platform::sim::SimDeviceSpec;

namespace {

// The empty range list means that the ranges were read and there are none; a spec without a list
// stands for ranges that cannot be read.
SimDeviceSpec named(std::string name) {
    SimDeviceSpec device;
    device.name = std::move(name);
    device.default_config = StreamConfig{2, 48000, SampleFormat::F32};
    device.ranges = std::vector<SupportedInputRange>{};
    return device;
}

// The returned sleeper holds a pointer to this object, so the object must outlive it and must not
// be moved meanwhile.
struct Pauses {
    std::vector<long> taken;
    Sleeper sleeper() {
        return [this](std::chrono::milliseconds pause) { taken.push_back(static_cast<long>(pause.count())); };
    }
};

std::string chosen_name(const std::shared_ptr<platform::AudioDevice>& device) {
    return device ? device->name().value() : std::string("<none>");
}

}  // namespace

TEST(InputDevices, ListingMarksEveryDeviceNamedLikeTheDefaultAndSkipsUnreadableNames) {
    audio_test::LogCapture log;
    SimAudioHost host;
    int first = host.add_device(named("Headset"));
    SimDeviceSpec unnamed = named("");
    unnamed.name.reset();
    host.add_device(unnamed);
    // Shares its name with the default device. The default is recognised by name alone, so both
    // entries are marked.
    host.add_device(named("Headset"));
    host.add_device(named("Webcam"));
    host.set_default(first);
    auto entries = enumerate_input_devices(host);
    ASSERT_TRUE(entries.ok());
    framework::Json json = *entries;
    EXPECT_EQ(json, framework::Json::parse(R"([{"name":"Headset","is_default":true},{"name":"Headset","is_default":true},
                                              {"name":"Webcam","is_default":false}])"));
    EXPECT_EQ(log.sink->containing("enumerate_input_devices: skipping a device with no readable name").size(), 1u);

    // A failed enumeration is an error, whereas a host without devices gives an empty list.
    host.fail_enumeration("backend gone");
    EXPECT_EQ(enumerate_input_devices(host).error_text(), "Failed to enumerate input devices: backend gone");
    SimAudioHost empty;
    EXPECT_EQ(framework::Json(*enumerate_input_devices(empty)), framework::Json::array());
}

TEST(InputDevices, SelectionPrefersExactThenNormalizedThenTheSingleAirpods) {
    SimAudioHost host;
    host.add_device(named("usb  MIC"));
    host.add_device(named("USB Mic"));
    host.add_device(named("Jo's AirPods Pro"));
    Pauses pauses;
    struct Case {
        const char* request;
        const char* expected;
    };
    // Normalizing ignores case, trims the ends and turns each run of white space into one space,
    // so "  usb mic " and "usb  MIC" both become "usb mic".
    const Case cases[] = {
        {"USB Mic", "USB Mic"},           // exact wins though later in order
        {"  usb mic ", "usb  MIC"},       // normalized: the first in order
        {"\tUSB\u00A0 MIC", "usb  MIC"},  // any Unicode white space
        {"AirPods", "Jo's AirPods Pro"},  // the one device containing it
    };
    for (const auto& c : cases) EXPECT_EQ(chosen_name(select_input_device(host, c.request, pauses.sleeper())), c.expected) << c.request;
    // A match on the first attempt must not cost any waiting.
    EXPECT_TRUE(pauses.taken.empty());
    // With two AirPods present the short request is ambiguous, and no device is better than an
    // arbitrary one.
    host.add_device(named("AirPods Max"));
    EXPECT_EQ(select_input_device(host, std::string("airpods"), pauses.sleeper()), nullptr);
    // Finds nothing although just one name contains it: containment is not a general substring
    // search.
    EXPECT_EQ(select_input_device(host, std::string("airpods pro"), pauses.sleeper()), nullptr);
}

TEST(InputDevices, MissingRequestRetriesTwiceThenFallsBackToTheDefault) {
    audio_test::LogCapture log;
    SimAudioHost host;
    int webcam = host.add_device(named("Webcam"));
    host.set_default(webcam);
    // A failed enumeration uses up an attempt just as a missing name does. Three attempts are
    // made, with pauses of 150 and 300 ms between them, and the final warning lists the names that
    // could be read.
    host.fail_enumeration("busy");
    Pauses pauses;
    auto chosen = resolve_capture_device(host, std::string(" Studio Mic "), pauses.sleeper());
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->device_name, "Webcam");
    // The request is trimmed before it is reported back or logged.
    EXPECT_EQ(chosen->requested_device, std::optional<std::string>("Studio Mic"));
    EXPECT_TRUE(chosen->used_fallback);
    EXPECT_EQ(pauses.taken, (std::vector<long>{150, 300}));
    EXPECT_EQ(host.enumerations(), 3);
    EXPECT_EQ(log.sink->containing("start_recording: requested mic 'Studio Mic' unavailable; re-enumerating in 150ms").size(), 1u);
    auto warning = log.sink->containing("unavailable after bounded retries");
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_EQ(warning[0].message,
              "start_recording: requested mic 'Studio Mic' unavailable after bounded retries (not found among [Webcam]) "
              "\u2014 using system default");
    EXPECT_EQ(warning[0].level, framework::log::Level::Warn);
}

TEST(InputDevices, BlankRequestSkipsTheSearch) {
    SimAudioHost host;
    int mic = host.add_device(named("Mic"));
    host.set_default(mic);
    // No request, an empty one and one of white space only, here with the ideographic space
    // U+3000, all mean the default device, which is not a fallback.
    for (std::optional<std::string> request : {std::optional<std::string>(), std::optional<std::string>(""),
                                               std::optional<std::string>(" \t\u3000")}) {
        Pauses pauses;
        auto chosen = resolve_capture_device(host, request, pauses.sleeper());
        ASSERT_TRUE(chosen.ok());
        EXPECT_FALSE(chosen->requested_device.has_value());
        EXPECT_FALSE(chosen->used_fallback);
        EXPECT_TRUE(pauses.taken.empty());
    }
    // The default is asked for directly, so a blank request never pays for an enumeration.
    EXPECT_EQ(host.enumerations(), 0);
    SimAudioHost none;
    EXPECT_EQ(resolve_capture_device(none, std::nullopt).error_text(), "No input device available");
    // A default device whose name cannot be read is still usable; it gets a placeholder name
    // instead of an error.
    SimDeviceSpec unnamed = named("");
    unnamed.name.reset();
    none.set_default(none.add_device(unnamed));
    EXPECT_EQ(resolve_capture_device(none, std::nullopt)->device_name, "<unknown device>");
}

TEST(CaptureFormat, MonoSixteenKilohertzOnlyInTheDefaultFormat) {
    const std::vector<SupportedInputRange> i16_mono{{1, 8000, 48000, SampleFormat::I16}};
    // The stereo range comes first and covers 16 kHz too, so the search must go on to the mono
    // range behind it.
    const std::vector<SupportedInputRange> f32_mono{{2, 8000, 48000, SampleFormat::F32}, {1, 16000, 16000, SampleFormat::F32}};
    struct Case {
        const char* what;
        std::optional<StreamConfig> default_config;
        std::optional<std::vector<SupportedInputRange>> ranges;
        std::optional<StreamConfig> expected;
    };
    const StreamConfig f32_default{2, 48000, SampleFormat::F32};
    // Mono at 16 kHz is taken only if a range offers it in the default's sample format; otherwise
    // the default config stays unchanged. Without a default the format looked for is F32, which is
    // why the I16 range in the last case leads to an error.
    const Case cases[] = {
        {"fitting range", f32_default, f32_mono, StreamConfig{1, 16000, SampleFormat::F32}},
        {"range in another format", f32_default, i16_mono, f32_default},
        {"no ranges readable", f32_default, std::nullopt, f32_default},
        {"no default, f32 range", std::nullopt, f32_mono, StreamConfig{1, 16000, SampleFormat::F32}},
        {"nothing", std::nullopt, i16_mono, std::nullopt},
    };
    for (const auto& c : cases) {
        SimAudioHost host;
        SimDeviceSpec device = named("Mic");
        device.default_config = c.default_config;
        device.ranges = c.ranges;
        host.set_default(host.add_device(device));
        auto config = get_recording_config(*host.default_input_device());
        // An empty expectation stands for the error, and the loop moves on because there is no
        // config to compare.
        if (!c.expected) {
            EXPECT_EQ(config.error_text(),
                      "No supported input config: device reported neither a default config nor a 16kHz-capable range")
                << c.what;
            continue;
        }
        ASSERT_TRUE(config.ok()) << c.what;
        EXPECT_EQ(config->channels, c.expected->channels) << c.what;
        EXPECT_EQ(config->sample_rate, c.expected->sample_rate) << c.what;
        EXPECT_EQ(config->sample_format, c.expected->sample_format) << c.what;
    }
}
