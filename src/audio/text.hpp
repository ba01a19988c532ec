#pragma once
// Text helpers of the audio subsystem: Unicode white space, device-name normalisation, the
// quoted and escaped forms the log uses, and 32-bit floats in their shortest decimal form.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "framework/json.hpp"
#include "framework/unicode.hpp"

namespace app_lib::audio {

// A path as answer text: not UTF-8 parts become U+FFFD.
std::string path_text(const std::filesystem::path& path);
// The system's text for a failure with its number: "No such file or directory (os error 2)".
std::string os_error_text(int error);
std::string os_error_text(const std::error_code& error);

// Trims Unicode white space at both ends.
std::string trim_unicode(std::string_view text);
// Words split at Unicode white space, joined by one blank, lower-cased with the full mapping.
std::string normalize_device_name(std::string_view text);

// The text in double quotes with backslash escapes: quotes, backslashes, \t \r \n, and \u{..}
// for other control characters.
std::string debug_quoted(std::string_view text);
// The text with control characters written as escapes (see framework/unicode.hpp).
using framework::unicode::escape_control;

// The shortest decimal that reads back as the same 32-bit float ("0.1", "-20", "1e-07").
std::string format_f32(float value);
// As format_f32, with ".0" added to whole numbers ("-20.0").
std::string format_f32_debug(float value);
// A JSON number with the shortest decimal of the float; null when it is not finite.
framework::Json json_f32(float value);

// A time limit as people read it: "3 s" for whole seconds, else "1500 ms".
std::string limit_text(std::chrono::milliseconds limit);

}  // namespace app_lib::audio
