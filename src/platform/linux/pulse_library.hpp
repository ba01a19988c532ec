#pragma once
// libpulse, opened when audio is first asked for rather than linked: linked, it loads with its
// sound-file codecs (about ten libraries) into every start, ahead of the main window's page,
// while the microphone is first needed at a press or in the settings.
#include <pulse/pulseaudio.h>

#include "framework/result.hpp"

namespace platform::linux_backend {

// The libpulse functions the audio host calls.
struct PulseLibrary {
    decltype(&pa_bytes_per_second) bytes_per_second;
    decltype(&pa_context_connect) context_connect;
    decltype(&pa_context_disconnect) context_disconnect;
    decltype(&pa_context_errno) context_errno;
    decltype(&pa_context_get_server_info) context_get_server_info;
    decltype(&pa_context_get_source_info_list) context_get_source_info_list;
    decltype(&pa_context_get_state) context_get_state;
    decltype(&pa_context_new) context_new;
    decltype(&pa_context_rttime_new) context_rttime_new;
    decltype(&pa_context_set_state_callback) context_set_state_callback;
    decltype(&pa_context_unref) context_unref;
    decltype(&pa_operation_cancel) operation_cancel;
    decltype(&pa_operation_get_state) operation_get_state;
    decltype(&pa_operation_unref) operation_unref;
    decltype(&pa_rtclock_now) rtclock_now;
    decltype(&pa_sample_spec_valid) sample_spec_valid;
    decltype(&pa_stream_connect_record) stream_connect_record;
    decltype(&pa_stream_cork) stream_cork;
    decltype(&pa_stream_disconnect) stream_disconnect;
    decltype(&pa_stream_drop) stream_drop;
    decltype(&pa_stream_get_state) stream_get_state;
    decltype(&pa_stream_new) stream_new;
    decltype(&pa_stream_peek) stream_peek;
    decltype(&pa_stream_readable_size) stream_readable_size;
    decltype(&pa_stream_set_read_callback) stream_set_read_callback;
    decltype(&pa_stream_set_state_callback) stream_set_state_callback;
    decltype(&pa_stream_unref) stream_unref;
    decltype(&pa_strerror) strerror;
    decltype(&pa_threaded_mainloop_free) threaded_mainloop_free;
    decltype(&pa_threaded_mainloop_get_api) threaded_mainloop_get_api;
    decltype(&pa_threaded_mainloop_lock) threaded_mainloop_lock;
    decltype(&pa_threaded_mainloop_new) threaded_mainloop_new;
    decltype(&pa_threaded_mainloop_signal) threaded_mainloop_signal;
    decltype(&pa_threaded_mainloop_start) threaded_mainloop_start;
    decltype(&pa_threaded_mainloop_stop) threaded_mainloop_stop;
    decltype(&pa_threaded_mainloop_unlock) threaded_mainloop_unlock;
    decltype(&pa_threaded_mainloop_wait) threaded_mainloop_wait;
    decltype(&pa_usec_to_bytes) usec_to_bytes;
};

// Opens libpulse once and answers its functions; fails with the loader's reason when the
// library or one of its functions is missing. Thread-safe.
framework::Result<const PulseLibrary*> pulse_library();

}  // namespace platform::linux_backend
