#pragma once
// The relay client's transport snapshots, checked and written as one log line each: the only
// native record of how a streaming dictation's connection behaved.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command_args.hpp"
#include "framework/json.hpp"
#include "framework/log.hpp"
#include "framework/result.hpp"

namespace app_lib::voice_relay_diagnostics {

struct VoiceRelayDiagnosticEvent {
    std::string event_type;
    uint64_t occurred_at_ms = 0;
    std::string client_session_id;
    uint64_t elapsed_ms = 0;
    uint32_t connect_attempt = 0;
    std::optional<int32_t> ready_state;
    uint64_t frames_sent = 0;
    uint64_t bytes_sent = 0;
    uint64_t buffered_amount = 0;
    uint64_t max_buffered_amount = 0;
    uint64_t pending_frames = 0;
    std::optional<uint64_t> socket_created_elapsed_ms;
    std::optional<uint64_t> socket_opened_elapsed_ms;
    std::optional<uint64_t> ready_elapsed_ms;
    std::optional<uint64_t> last_inbound_elapsed_ms;
    std::optional<uint64_t> last_partial_elapsed_ms;
    std::optional<uint64_t> stop_sent_elapsed_ms;
    std::optional<uint64_t> stop_ack_elapsed_ms;
    std::optional<uint64_t> stop_ack_latency_ms;
    std::optional<uint64_t> final_elapsed_ms;
    std::optional<uint16_t> close_code;
    std::optional<std::string> close_reason;
    std::optional<bool> close_was_clean;
};

// Reads the event from its object form (members by name) or its array form (23 values in
// order); the error is the decoder's reason, which the dispatcher wraps into its argument error.
framework::Result<VoiceRelayDiagnosticEvent> decode_event(const framework::Json& value);

struct EventArg {
    using type = VoiceRelayDiagnosticEvent;
    static framework::Result<type> decode(const commands::ArgSource& source, std::string_view key);
};

// The three checks in order; the first failure's text, or nothing.
std::optional<std::string> validate(const VoiceRelayDiagnosticEvent& event);
framework::log::Level level_of(const VoiceRelayDiagnosticEvent& event);
std::string format_line(const VoiceRelayDiagnosticEvent& event);

// The command body: validates, then logs under app_lib::voice_relay_diagnostics.
framework::Result<void> log_voice_relay_diagnostics(const VoiceRelayDiagnosticEvent& event);

}  // namespace app_lib::voice_relay_diagnostics
