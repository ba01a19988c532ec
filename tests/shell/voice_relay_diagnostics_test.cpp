/*
 * Follows a diagnostic event from its JSON form to one line in the log. decode_event() checks the
 * shape: members, types, ranges and length. log_voice_relay_diagnostics() then checks the content,
 * the event type before the session id, and writes a record or returns an error and writes
 * nothing. The tests start from one small valid event, change a member or two, and read the
 * outcome from the returned result or from a LogCapture. format_line() and level_of() are also
 * called directly, where no record is needed.
 */
#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "voice_relay_diagnostics.hpp"

using namespace app_lib::voice_relay_diagnostics;
using framework::Json;
using framework::log::Level;

namespace {

// Holds the ten required members and none of the thirteen optional ones, which the log line shows
// as "-". Tests add or replace members by name, so a change to these values also changes the full
// line expected below.
Json minimal_event(std::string type = "ready") {
    return Json{{"eventType", type},         {"occurredAtMs", 1733000000000ull},
                {"clientSessionId", "0b7e4c2a-1f3d-4a5b-8c6d-7e8f9a0b1c2d"},
                {"elapsedMs", 12},           {"connectAttempt", 1},
                {"framesSent", 3},           {"bytesSent", 9600},
                {"bufferedAmount", 0},       {"maxBufferedAmount", 3200},
                {"pendingFrames", 0}};
}

// For events that are meant to decode. A failure is noted and an empty event returned, so the test
// goes on; ASSERT_TRUE cannot be used in a function that returns a value.
VoiceRelayDiagnosticEvent decoded(const Json& value) {
    auto event = decode_event(value);
    EXPECT_TRUE(event.ok()) << (event.ok() ? "" : event.error_text());
    return event.ok() ? event.value() : VoiceRelayDiagnosticEvent{};
}

}  // namespace

TEST(VoiceRelayDiagnostics, LineWithEveryOptionalValueAbsent) {
    test_support::LogCapture log;
    ASSERT_TRUE(log_voice_relay_diagnostics(decoded(minimal_event())).ok());
    auto records = log.records();
    // Guards the use of records[0] below, which would be out of range with an empty list.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Info);
    EXPECT_EQ(records[0].target, "app_lib::voice_relay_diagnostics");
    // Compared as a whole, so the names, their order and the "-" for each absent value are all
    // fixed. Adding a field to the line means changing this text.
    EXPECT_EQ(records[0].message,
              "voice_relay_diagnostics: event=ready occurred_at_ms=1733000000000 "
              "client_session_id=0b7e4c2a-1f3d-4a5b-8c6d-7e8f9a0b1c2d elapsed_ms=12 connect_attempt=1 ready_state=- "
              "frames_sent=3 bytes_sent=9600 buffered_amount=0 max_buffered_amount=3200 pending_frames=0 "
              "socket_created_elapsed_ms=- socket_opened_elapsed_ms=- ready_elapsed_ms=- last_inbound_elapsed_ms=- "
              "last_partial_elapsed_ms=- stop_sent_elapsed_ms=- stop_ack_elapsed_ms=- stop_ack_latency_ms=- "
              "final_elapsed_ms=- close_code=- close_reason=- close_was_clean=-");
}

TEST(VoiceRelayDiagnostics, ArrayFormLogsLikeTheObjectForm) {
    Json object = minimal_event("socket_closed");
    object["readyState"] = -1;
    object["closeCode"] = 1000;
    object["closeReason"] = "normal close";
    object["closeWasClean"] = true;
    object["stopAckLatencyMs"] = 40;
    // The array has no names, so each value counts by its place, in the same order as the log
    // line. Counted from 0, place 5 is the ready state, 18 the stop latency of 40, and 20 to 22
    // are the close code, reason and clean flag. Absent values need a null to keep the later ones
    // in place.
    Json array = {"socket_closed", 1733000000000ull, "0b7e4c2a-1f3d-4a5b-8c6d-7e8f9a0b1c2d", 12, 1, -1, 3, 9600, 0,
                  3200, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 40, nullptr, 1000,
                  "normal close", true};
    std::string from_object = format_line(decoded(object));
    EXPECT_EQ(from_object, format_line(decoded(array)));
    // The blank after -1 makes the match end with the value, so a longer number such as -10 would
    // not pass.
    EXPECT_NE(from_object.find("ready_state=-1 "), std::string::npos);
    EXPECT_NE(from_object.find("stop_ack_latency_ms=40 final_elapsed_ms=- close_code=1000 close_reason=normal close "
                               "close_was_clean=true"),
              std::string::npos);
}

TEST(VoiceRelayDiagnostics, LevelRule) {
    struct Case {
        const char* type;
        Json close_code;
        Json clean;
        Level level;
    };
    // A closed socket is Info when the code is 1000 and the clean flag is not false: 1000 with no
    // flag is Info, while 1000 with false, 1006 with true, and no code at all are Warn. Of the
    // other types listed, the acknowledged stop and the retry are Info; the delay, the error and
    // the two timeouts are Warn.
    const Case cases[] = {
        {"socket_closed", 1000, true, Level::Info},   {"socket_closed", 1000, false, Level::Warn},
        {"socket_closed", 1000, nullptr, Level::Info}, {"socket_closed", 1006, true, Level::Warn},
        {"socket_closed", nullptr, nullptr, Level::Warn}, {"stop_ack_received", nullptr, nullptr, Level::Info},
        {"connect_retry", nullptr, nullptr, Level::Info}, {"stop_ack_delayed", nullptr, nullptr, Level::Warn},
        {"socket_error", nullptr, nullptr, Level::Warn},  {"start_timeout", nullptr, nullptr, Level::Warn},
        {"final_timeout", nullptr, nullptr, Level::Warn},
    };
    for (const Case& c : cases) {
        Json event = minimal_event(c.type);
        // Null is written into the event for the cases without a value, so this also relies on
        // null counting as absent for optional members.
        event["closeCode"] = c.close_code;
        event["closeWasClean"] = c.clean;
        EXPECT_EQ(level_of(decoded(event)), c.level) << c.type << " " << c.close_code << " " << c.clean;
    }
}

TEST(VoiceRelayDiagnostics, ValidationInOrderAndNothingLoggedOnRefusal) {
    struct Case {
        const char* name;
        const char* field;
        Json value;
        const char* expected;
    };
    // The longest close reason that is accepted; one more character is refused.
    const std::string reason_120(120, 'a');
    // A null in the last column means that the event is accepted. In the "variant c" case the
    // fourth group of the id starts with c, while the accepted ids here have 8 or B in that place.
    const Case cases[] = {
        {"capitalised type", "eventType", "Ready", "unsupported voice relay diagnostic event"},
        {"trailing blank", "eventType", "socket_closed ", "unsupported voice relay diagnostic event"},
        {"nil uuid", "clientSessionId", "00000000-0000-0000-0000-000000000000", "invalid voice relay client session id"},
        {"variant c", "clientSessionId", "0b7e4c2a-1f3d-4a5b-cc6d-7e8f9a0b1c2d", "invalid voice relay client session id"},
        {"braces", "clientSessionId", "{0b7e4c2a-1f3d-4a5b-8c6d-7e8f9a0b1c2d}", "invalid voice relay client session id"},
        {"no hyphens", "clientSessionId", "0b7e4c2a1f3d4a5b8c6d7e8f9a0b1c2d", "invalid voice relay client session id"},
        {"upper case", "clientSessionId", "0B7E4C2A-1F3D-4A5B-BC6D-7E8F9A0B1C2D", nullptr},
        {"reason of 120", "closeReason", reason_120, nullptr},
        {"reason of 121", "closeReason", reason_120 + "a", "invalid voice relay close reason"},
        {"empty reason", "closeReason", "", "invalid voice relay close reason"},
        {"accented reason", "closeReason", "fermé", "invalid voice relay close reason"},
        {"comma", "closeReason", "a,b", "invalid voice relay close reason"},
        {"allowed punctuation", "closeReason", "Going away - v1.2/x:y_z", nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count of records starts from zero.
        test_support::LogCapture log;
        Json event = minimal_event();
        event[c.field] = c.value;
        auto result = log_voice_relay_diagnostics(decoded(event));
        if (c.expected) {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error_text(), c.expected) << c.name;
            // The refusal must come before anything is written, not after a record is already in
            // the log.
            EXPECT_TRUE(log.records().empty()) << c.name;
        } else {
            EXPECT_TRUE(result.ok()) << c.name;
            ASSERT_EQ(log.records().size(), 1u) << c.name;
        }
    }
    // The type is checked before the session id.
    Json both = minimal_event("nope");
    // With both members wrong, the error text shows which check ran first.
    both["clientSessionId"] = "x";
    EXPECT_EQ(log_voice_relay_diagnostics(decoded(both)).error_text(), "unsupported voice relay diagnostic event");
    // The session id is logged as received.
    test_support::LogCapture log;
    Json upper = minimal_event();
    upper["clientSessionId"] = "0B7E4C2A-1F3D-4A5B-BC6D-7E8F9A0B1C2D";
    ASSERT_TRUE(log_voice_relay_diagnostics(decoded(upper)).ok());
    // Upper case is accepted and kept. Turning the id into lower case before logging would break
    // this match.
    EXPECT_NE(log.records()[0].message.find("client_session_id=0B7E4C2A-1F3D-4A5B-BC6D-7E8F9A0B1C2D "), std::string::npos);
}

TEST(VoiceRelayDiagnostics, DecodingErrors) {
    struct Case {
        const char* name;
        Json value;
        const char* expected;
    };
    Json without_pending = minimal_event();
    without_pending.erase("pendingFrames");
    // Lacks both elapsedMs and pendingFrames. The error names elapsedMs, the earlier of the two in
    // the field order.
    Json without_two = without_pending;
    without_two.erase("elapsedMs");
    Json exponent = minimal_event();
    // 1.7e12 is a whole number, but it is stored as floating point and refused for that, just like
    // 5.5 below.
    exponent["occurredAtMs"] = 1.7e12;
    Json fraction = minimal_event();
    fraction["occurredAtMs"] = 5.5;
    Json big_code = minimal_event();
    // One step past the type's range would be 65536; 70000 is well above the 65535 that a u16 can
    // hold.
    big_code["closeCode"] = 70000;
    Json null_required = minimal_event();
    // Null stands for "absent" in an optional member, but a required one refuses it.
    null_required["framesSent"] = nullptr;
    // The array form needs exactly 23 values. 22 and 24 test both sides of that, and each gets a
    // message of its own. The length is what is reported, although the nulls would not suit the
    // required fields either.
    Json short_array = Json::array();
    for (int i = 0; i < 22; ++i) short_array.push_back(nullptr);
    Json long_array = short_array;
    long_array.push_back(nullptr);
    long_array.push_back(nullptr);
    Json extra = minimal_event();
    // A member the decoder does not know is ignored, so a sender may add fields without being
    // refused.
    extra["debug"] = true;
    const Case cases[] = {
        {"missing pendingFrames", without_pending, "missing field `pendingFrames`"},
        {"missing two", without_two, "missing field `elapsedMs`"},
        {"exponent", exponent, "invalid type: floating point `1700000000000`, expected u64"},
        {"fraction", fraction, "invalid type: floating point `5.5`, expected u64"},
        {"close code out of range", big_code, "invalid value: integer `70000`, expected u16"},
        {"required null", null_required, "invalid type: null, expected u64"},
        {"22 values", short_array, "invalid length 22, expected struct VoiceRelayDiagnosticEvent with 23 elements"},
        {"24 values", long_array, "invalid length 24, expected fewer elements in array"},
        {"null", Json(), "invalid type: null, expected struct VoiceRelayDiagnosticEvent"},
        {"extra member", extra, nullptr},
    };
    for (const Case& c : cases) {
        auto event = decode_event(c.value);
        if (c.expected) {
            ASSERT_FALSE(event.ok()) << c.name;
            EXPECT_EQ(event.error_text(), c.expected) << c.name;
        } else {
            EXPECT_TRUE(event.ok()) << c.name;
        }
    }
}

TEST(VoiceRelayDiagnostics, SuppressedLevelWritesNothing) {
    // The "ready" event is Info, which is below Warn, so no record is kept. The call still
    // succeeds: a line held back by the level is not an error.
    test_support::LogCapture log(Level::Warn);
    ASSERT_TRUE(log_voice_relay_diagnostics(decoded(minimal_event())).ok());
    EXPECT_TRUE(log.records().empty());
}
