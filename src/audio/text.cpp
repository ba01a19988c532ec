/*
 * Turns paths, system errors, device names, floats and time limits into text for messages, logs
 * and JSON. The functions share no state apart from one locale handle, which the lower-casing
 * creates on first use. Decoding, repair and trimming are left to the Unicode helpers; a device
 * name that is not UTF-8 still gets a result, through a byte-wise form of the same rule.
 */
#include "audio/text.hpp"

#include "framework/unicode.hpp"

#include <fmt/format.h>
#include <locale.h>
#include <wctype.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace app_lib::audio {

std::string path_text(const std::filesystem::path& path) { return framework::unicode::repair_utf8(path.native()); }

std::string os_error_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

std::string os_error_text(const std::error_code& error) {
    return fmt::format("{} (os error {})", error.message(), error.value());
}

std::string trim_unicode(std::string_view text) { return std::string(framework::unicode::trim_white_space(text)); }

namespace {

// Full lower-case mapping: the locale's simple mapping plus the one letter whose lower case
// is two code points.
void append_lower(std::u32string& out, char32_t c) {
    if (c == 0x130) {  // capital I with dot above
        out.push_back(U'i');
        out.push_back(0x307);
        return;
    }
    // Created once and kept for the life of the process. If the locale cannot be had, the handle
    // is null and only A to Z are lowered; other letters stay as they are.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (c < 0x80 || !utf8) {
        out.push_back(c >= U'A' && c <= U'Z' ? c + 32 : c);
        return;
    }
    out.push_back(static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)));
}

}  // namespace

std::string normalize_device_name(std::string_view text) {
    auto decoded = framework::unicode::decode_utf8(text);
    if (!decoded) {
        // Not UTF-8: the same rule over bytes, ASCII white space and letters only.
        std::string out;
        bool pending_blank = false;
        for (char c : text) {
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                pending_blank = !out.empty();
                continue;
            }
            if (pending_blank) out.push_back(' ');
            pending_blank = false;
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        }
        return out;
    }
    std::u32string joined;
    bool pending_blank = false;
    for (char32_t c : *decoded) {
        if (framework::unicode::is_white_space(c)) {
            // A blank is only noted here and written before the next word, so leading and trailing
            // white space vanish and a run counts once: "  USB  Mic " ends as "usb mic".
            pending_blank = !joined.empty();
            continue;
        }
        if (pending_blank) joined.push_back(U' ');
        pending_blank = false;
        joined.push_back(c);
    }
    std::u32string lower;
    lower.reserve(joined.size());
    for (char32_t c : joined) append_lower(lower, c);
    return framework::unicode::encode_utf8(lower);
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) out += fmt::format("\\u{{{:x}}}", byte);
                else out.push_back(c);
        }
    }
    out += "\"";
    return out;
}

std::string format_f32(float value) { return fmt::format("{}", value); }

std::string format_f32_debug(float value) {
    std::string text = format_f32(value);
    // An exponent already marks the text as a float, so "1e-07" stays as it is; infinities and NaN
    // get no suffix either.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Goes through the decimal text because widening the float directly would show its rounding error:
// 0.1f gives 0.1 this way, not 0.10000000149011612.
framework::Json json_f32(float value) {
    if (!std::isfinite(value)) return nullptr;
    char buffer[32];
    auto end = fmt::format_to_n(buffer, sizeof(buffer) - 1, "{}", value).out;
    *end = '\0';
    return std::strtod(buffer, nullptr);
}

std::string limit_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? fmt::format("{} s", ms / 1000) : fmt::format("{} ms", ms);
}

}  // namespace app_lib::audio
