#include <gtest/gtest.h>

#include "audio/text.hpp"
#include "voice_preprocessing/mod.hpp"

using namespace app_lib::audio;

TEST(DeviceNames, NormalizationFoldsWhiteSpaceAndCase) {
    EXPECT_EQ(normalize_device_name("  USB   Microphone\t(Front) "), "usb microphone (front)");
    EXPECT_EQ(normalize_device_name("\u3000MIKROFON\u00A0Ü\u2003"), "mikrofon ü");
    EXPECT_EQ(normalize_device_name("\u0130stanbul"), "i\u0307stanbul");
    EXPECT_EQ(normalize_device_name(" \t\u2028 "), "");
}

TEST(LogText, ControlCharactersAreEscaped) {
    EXPECT_EQ(escape_control("Mic\n[ERROR] fake\x1b[31m"), "Mic\\n[ERROR] fake\\u{1b}[31m");
    EXPECT_EQ(escape_control("Headset \u00e9"), "Headset \u00e9");
    EXPECT_EQ(debug_quoted(" Mic \"A\"\\"), "\" Mic \\\"A\\\"\\\\\"");
}

TEST(Floats, ShortestFormsReadBackAsTheSame32BitValue) {
    EXPECT_EQ(json_f32(0.1f).dump(), "0.1");
    EXPECT_EQ(json_f32(-100.0f).dump(), "-100.0");
    EXPECT_TRUE(json_f32(std::numeric_limits<float>::infinity()).is_null());
    EXPECT_EQ(format_f32_debug(-20.0f), "-20.0");
    EXPECT_EQ(format_f32_debug(-12.5f), "-12.5");
}

TEST(PreprocessingSwitch, OnlyTheFourWordsSwitchItOn) {
    using app_lib::voice_preprocessing::parse_preprocessing_switch;
    for (const char* on : {"1", "on", "yes", "true", "TRUE", " On\t", "\tyes ", "\u3000true\u2003"}) {
        EXPECT_TRUE(parse_preprocessing_switch(on).has_value()) << on;
    }
    for (const char* off : {"2", "tru", "false", "truee", "true x", "", "  ", "y\xff"}) {
        EXPECT_FALSE(parse_preprocessing_switch(off).has_value()) << off;
    }
    EXPECT_FALSE(parse_preprocessing_switch(nullptr).has_value());
    auto config = parse_preprocessing_switch("1");
    EXPECT_EQ(config->agc_headroom_db, 5.0f);
    EXPECT_EQ(config->agc_max_gain_db, 18.0f);
    EXPECT_EQ(config->agc_initial_gain_db, 6.0f);
    EXPECT_EQ(config->agc_max_gain_change_db_per_s, 6.0f);
    EXPECT_EQ(config->agc_max_output_noise_dbfs, -50.0f);
    EXPECT_TRUE(config->gain_controller);
    EXPECT_FALSE(config->high_pass_filter);
    EXPECT_FALSE(config->noise_suppression);
}
