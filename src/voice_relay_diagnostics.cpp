/*
 * Decodes a connection snapshot from JSON, checks it and writes it as one log line. A single table
 * names each member, says whether it is required and holds the function that stores it; both the
 * object and the array decoder walk that table. Decoding settles only JSON types and number
 * ranges. The logging command then checks the event name, session id and close reason, picks a
 * level and formats the line. The first failure ends the work and goes back as text, so a refused
 * event leaves no line.
 */
#include "voice_relay_diagnostics.hpp"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <limits>

namespace app_lib::voice_relay_diagnostics {

namespace {

using framework::Json;
using framework::make_error;
using framework::Result;
using Event = VoiceRelayDiagnosticEvent;
using commands::decode_signed;
using commands::decode_unsigned;
using commands::describe_json;

constexpr std::string_view kTarget = "app_lib::voice_relay_diagnostics";
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

// Reads one present, non-null member into the event; answers the decoder's reason on failure.
using Assign = std::function<std::optional<std::string>(const Json&, Event&)>;

// One row of the decoding table. The flag matters twice: an absent required member is an error in
// the object form, and a null one is a type error in both forms.
struct Field {
    const char* name;
    bool required;
    Assign assign;
};

// Builds the setter for a required number. The returned function copies the member pointer and
// limit, so it can outlive this call. The cast to T relies on max fitting T, so each table row
// passes the maximum of its member's own type.
template <class T>
Assign unsigned_into(T Event::*member, uint64_t max, const char* type_name) {
    return [=](const Json& value, Event& event) -> std::optional<std::string> {
        auto number = decode_unsigned(value, max, type_name);
        if (!number) return number.error_text();
        event.*member = static_cast<T>(*number);
        return std::nullopt;
    };
}

// The same for a member that may be empty. A given 0 is stored as a value and stays distinct from
// an absent one: the log shows 0 for the first and "-" for the second.
template <class T>
Assign optional_unsigned_into(std::optional<T> Event::*member, uint64_t max, const char* type_name) {
    return [=](const Json& value, Event& event) -> std::optional<std::string> {
        auto number = decode_unsigned(value, max, type_name);
        if (!number) return number.error_text();
        event.*member = static_cast<T>(*number);
        return std::nullopt;
    };
}

// Checks only that the value is a string. Empty or odd text passes here and is judged later by
// validate.
Assign string_into(std::string Event::*member) {
    return [=](const Json& value, Event& event) -> std::optional<std::string> {
        if (!value.is_string()) return fmt::format("invalid type: {}, expected a string", describe_json(value));
        event.*member = value.get<std::string>();
        return std::nullopt;
    };
}

// The row order is part of the input format, because the array form matches values to rows by
// position. A new member needs a row here, a larger array size, a new count in decode_array's
// message and a place in format_line. The table is built on the first call and shared from then
// on.
const std::array<Field, 23>& fields() {
    static const std::array<Field, 23> table = {{
        {"eventType", true, string_into(&Event::event_type)},
        {"occurredAtMs", true, unsigned_into(&Event::occurred_at_ms, kU64Max, "u64")},
        {"clientSessionId", true, string_into(&Event::client_session_id)},
        {"elapsedMs", true, unsigned_into(&Event::elapsed_ms, kU64Max, "u64")},
        {"connectAttempt", true, unsigned_into(&Event::connect_attempt, std::numeric_limits<uint32_t>::max(), "u32")},
        {"readyState", false,
         [](const Json& value, Event& event) -> std::optional<std::string> {
             // Read as signed, unlike the other numbers, because the member is an int32_t.
             auto number = decode_signed(value, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max(), "i32");
             if (!number) return number.error_text();
             event.ready_state = static_cast<int32_t>(*number);
             return std::nullopt;
         }},
        {"framesSent", true, unsigned_into(&Event::frames_sent, kU64Max, "u64")},
        {"bytesSent", true, unsigned_into(&Event::bytes_sent, kU64Max, "u64")},
        {"bufferedAmount", true, unsigned_into(&Event::buffered_amount, kU64Max, "u64")},
        {"maxBufferedAmount", true, unsigned_into(&Event::max_buffered_amount, kU64Max, "u64")},
        {"pendingFrames", true, unsigned_into(&Event::pending_frames, kU64Max, "u64")},
        {"socketCreatedElapsedMs", false, optional_unsigned_into(&Event::socket_created_elapsed_ms, kU64Max, "u64")},
        {"socketOpenedElapsedMs", false, optional_unsigned_into(&Event::socket_opened_elapsed_ms, kU64Max, "u64")},
        {"readyElapsedMs", false, optional_unsigned_into(&Event::ready_elapsed_ms, kU64Max, "u64")},
        {"lastInboundElapsedMs", false, optional_unsigned_into(&Event::last_inbound_elapsed_ms, kU64Max, "u64")},
        {"lastPartialElapsedMs", false, optional_unsigned_into(&Event::last_partial_elapsed_ms, kU64Max, "u64")},
        {"stopSentElapsedMs", false, optional_unsigned_into(&Event::stop_sent_elapsed_ms, kU64Max, "u64")},
        {"stopAckElapsedMs", false, optional_unsigned_into(&Event::stop_ack_elapsed_ms, kU64Max, "u64")},
        {"stopAckLatencyMs", false, optional_unsigned_into(&Event::stop_ack_latency_ms, kU64Max, "u64")},
        {"finalElapsedMs", false, optional_unsigned_into(&Event::final_elapsed_ms, kU64Max, "u64")},
        {"closeCode", false, optional_unsigned_into(&Event::close_code, std::numeric_limits<uint16_t>::max(), "u16")},
        {"closeReason", false,
         [](const Json& value, Event& event) -> std::optional<std::string> {
             if (!value.is_string()) return fmt::format("invalid type: {}, expected a string", describe_json(value));
             event.close_reason = value.get<std::string>();
             return std::nullopt;
         }},
        {"closeWasClean", false,
         [](const Json& value, Event& event) -> std::optional<std::string> {
             // Only true and false count; 0 or 1 is a type error.
             if (!value.is_boolean()) return fmt::format("invalid type: {}, expected a boolean", describe_json(value));
             event.close_was_clean = value.get<bool>();
             return std::nullopt;
         }},
    }};
    return table;
}

// A required member given as null is a type error; an optional one given as null has no value.
std::optional<std::string> read_member(const Field& field, const Json& value, Event& event) {
    if (value.is_null() && !field.required) return std::nullopt;
    return field.assign(value, event);
}

// Looks up the table's names in the object, so members the table does not know are ignored. The
// result starts with zeros and empty optionals, and absent optional members stay that way.
Result<Event> decode_object(const Json& object) {
    Event event;
    for (const Field& field : fields()) {
        auto member = object.find(field.name);
        if (member == object.end()) continue;
        if (auto failure = read_member(field, *member, event)) return make_error(*failure);
    }
    // This second pass comes after all present members were read, so a wrong type is reported
    // before a missing field. An object with only a text in "elapsedMs" fails for that type, not
    // for the absent "eventType". Null in a required member has already failed above, so testing
    // presence is enough.
    for (const Field& field : fields()) {
        if (field.required && !object.contains(field.name)) return make_error(fmt::format("missing field `{}`", field.name));
    }
    return event;
}

// Needs exactly one value for each table row. An optional value cannot be left out, even at the
// end; null holds its place.
Result<Event> decode_array(const Json& array) {
    if (array.size() < fields().size()) {
        return make_error(fmt::format("invalid length {}, expected struct VoiceRelayDiagnosticEvent with 23 elements",
                                      array.size()));
    }
    if (array.size() > fields().size()) {
        return make_error(fmt::format("invalid length {}, expected fewer elements in array", array.size()));
    }
    Event event;
    for (std::size_t i = 0; i < fields().size(); ++i) {
        if (auto failure = read_member(fields()[i], array[i], event)) return make_error(*failure);
    }
    return event;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Accepts the hyphenated form only: 32 hex digits and 4 hyphens make 36 characters. Braces, a
// prefix or missing hyphens fail, while either letter case passes.
bool is_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool hyphen_position = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_position ? text[i] != '-' : !is_hex(text[i])) return false;
    }
    // Index 14 opens the third group and index 19 the fourth. In
    // 123e4567-e89b-42d3-a456-426614174000 they hold '4' and 'a', so it passes. The UUID made only
    // of zeros fails, as its version digit is '0'.
    char version = text[14];
    char variant = text[19];
    bool version_ok = version >= '1' && version <= '8';
    bool variant_ok = variant == '8' || variant == '9' || variant == 'a' || variant == 'b' || variant == 'A' ||
                      variant == 'B';
    return version_ok && variant_ok;
}

// The reason is printed without quotes or escapes, so line breaks and '=' are refused to keep the
// log line in one piece. One such character fails the whole text; nothing is stripped. Empty text
// fails too, so a client with no reason must send null or omit the member.
bool is_close_reason(std::string_view text) {
    if (text.empty() || text.size() > 120) return false;
    for (char c : text) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                       c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

// Names are matched exactly, including case. A name added here is logged at Info unless level_of
// also lists it.
constexpr std::array<std::string_view, 12> kEventTypes = {
    "ready",          "stop_sent",      "socket_error",   "socket_opened",    "connect_retry",    "socket_closed",
    "start_timeout",  "final_timeout",  "socket_created", "final_received",   "stop_ack_delayed", "stop_ack_received",
};

// Keeps a key in the log line even when its value is absent, so each line has the same keys in the
// same order. A bool prints as true or false.
template <class T>
std::string or_dash(const std::optional<T>& value) {
    return value ? fmt::format("{}", *value) : std::string("-");
}

}  // namespace

// Checks the shape only; an event returned here may still be refused by validate.
Result<VoiceRelayDiagnosticEvent> decode_event(const Json& value) {
    if (value.is_object()) return decode_object(value);
    if (value.is_array()) return decode_array(value);
    return make_error(fmt::format("invalid type: {}, expected struct VoiceRelayDiagnosticEvent", describe_json(value)));
}

// Adapts decode_event to command arguments: a missing argument and a failed decode both pass
// through argument_error, which receives the key.
Result<VoiceRelayDiagnosticEvent> EventArg::decode(const commands::ArgSource& source, std::string_view key) {
    const Json* value = commands::find_argument(source, key);
    if (!value) return make_error(commands::argument_error(source, key, fmt::format("missing required key {}", key)));
    auto event = decode_event(*value);
    if (!event) return make_error(commands::argument_error(source, key, event.error_text()));
    return event;
}

// Judges only the text members; the counters and times are not compared with each other. The texts
// are fixed and do not repeat the refused value.
std::optional<std::string> validate(const VoiceRelayDiagnosticEvent& event) {
    bool known = false;
    for (std::string_view type : kEventTypes) known = known || type == event.event_type;
    if (!known) return "unsupported voice relay diagnostic event";
    if (!is_uuid(event.client_session_id)) return "invalid voice relay client session id";
    // An absent reason is fine; only a given one has to pass.
    if (event.close_reason && !is_close_reason(*event.close_reason)) return "invalid voice relay close reason";
    return std::nullopt;
}

// Expects a validated event: an unknown name would simply fall through to Info.
framework::log::Level level_of(const VoiceRelayDiagnosticEvent& event) {
    const std::string& type = event.event_type;
    if (type == "socket_error" || type == "start_timeout" || type == "final_timeout" || type == "stop_ack_delayed") {
        return framework::log::Level::Warn;
    }
    if (type == "socket_closed") {
        // An empty close code does not equal 1000, so a close without a code is a warning. A
        // missing clean flag counts as clean: code 1000 alone gives Info, 1000 with false gives
        // Warn, and 1001 gives Warn whatever the flag says.
        bool normal_close = event.close_code == 1000 && event.close_was_clean.value_or(true);
        return normal_close ? framework::log::Level::Info : framework::log::Level::Warn;
    }
    return framework::log::Level::Info;
}

// The values fill the placeholders by position, in the order of the decoding table. Swapping two
// numbers would still compile and would log them under the wrong keys, so change the text and the
// arguments together.
std::string format_line(const VoiceRelayDiagnosticEvent& e) {
    return fmt::format(
        "voice_relay_diagnostics: event={} occurred_at_ms={} client_session_id={} elapsed_ms={} connect_attempt={} "
        "ready_state={} frames_sent={} bytes_sent={} buffered_amount={} max_buffered_amount={} pending_frames={} "
        "socket_created_elapsed_ms={} socket_opened_elapsed_ms={} ready_elapsed_ms={} last_inbound_elapsed_ms={} "
        "last_partial_elapsed_ms={} stop_sent_elapsed_ms={} stop_ack_elapsed_ms={} stop_ack_latency_ms={} "
        "final_elapsed_ms={} close_code={} close_reason={} close_was_clean={}",
        e.event_type, e.occurred_at_ms, e.client_session_id, e.elapsed_ms, e.connect_attempt, or_dash(e.ready_state),
        e.frames_sent, e.bytes_sent, e.buffered_amount, e.max_buffered_amount, e.pending_frames,
        or_dash(e.socket_created_elapsed_ms), or_dash(e.socket_opened_elapsed_ms), or_dash(e.ready_elapsed_ms),
        or_dash(e.last_inbound_elapsed_ms), or_dash(e.last_partial_elapsed_ms), or_dash(e.stop_sent_elapsed_ms),
        or_dash(e.stop_ack_elapsed_ms), or_dash(e.stop_ack_latency_ms), or_dash(e.final_elapsed_ms),
        or_dash(e.close_code), e.close_reason.value_or("-"), or_dash(e.close_was_clean));
}

// Validation comes first because format_line writes the strings as they are.
Result<void> log_voice_relay_diagnostics(const VoiceRelayDiagnosticEvent& event) {
    if (auto rejected = validate(event)) return make_error(*rejected);
    auto level = level_of(event);
    // Asking first avoids building the long line when the level is off. The command still succeeds
    // then, so success does not prove that a line was written.
    if (framework::log::enabled(level)) framework::log::write(level, kTarget, format_line(event));
    return {};
}

}  // namespace app_lib::voice_relay_diagnostics
