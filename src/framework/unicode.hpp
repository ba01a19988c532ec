#pragma once
// UTF-8 and Unicode white space, shared by everything that checks, trims or repairs text that
// crosses the bridge, the log or the file system.
#include <optional>
#include <string>
#include <string_view>

namespace framework::unicode {

// Code points of valid UTF-8; none for anything else (overlong forms, surrogates, past U+10FFFF).
std::optional<std::u32string> decode_utf8(std::string_view text);
// As decode_utf8, with each maximal ill-formed part replaced by U+FFFD.
std::u32string decode_utf8_lossy(std::string_view text);
std::string encode_utf8(std::u32string_view text);
// Valid UTF-8 unchanged; each maximal ill-formed part becomes U+FFFD.
std::string repair_utf8(std::string_view bytes);

// At most `most` characters of the text, with "…" added where it was cut; a text that fits is
// answered unchanged. Each ill-formed part counts as one character (and becomes U+FFFD in a
// cut text). Reads no further than it keeps, however long the text.
std::string shorten(std::string_view text, std::size_t most);

// The text with control characters (C0, DEL, C1), the bidirectional formatting characters
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the line and paragraph
// separators (U+2028, U+2029) written as escapes (\n, \t, \r, \u{1b}, \u{202e}; in text that
// is not UTF-8, every byte from 0x80 on as \x..), so that it stays one line, reads in the order
// it is stored and carries no terminal control.
std::string escape_control(std::string_view text);
// Whether escape_control would change the text: it holds such a character, or is not UTF-8.
bool needs_control_escape(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// Without white space at either end (UTF-8 in, a view of it out).
std::string_view trim_white_space(std::string_view text);
std::u32string_view trim_white_space(std::u32string_view text);

}  // namespace framework::unicode
