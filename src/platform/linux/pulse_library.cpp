/*
 * Loads libpulse at run time and fills a table with the addresses of the functions the audio code
 * calls. Opening comes first, then one lookup by name per field, then a single check that decides
 * whether the table is handed out or an error is returned. Callers reach the result through the
 * accessor at the end, which ties the work to a one-time opening and gives out a pointer to the
 * shared table.
 */
#include "platform/linux/pulse_library.hpp"

#include "framework/shared_library.hpp"

namespace platform::linux_backend {
namespace {

// An error from opening the library is passed on before any lookup; an error from a lookup
// surfaces at the end, so a caller gets a checked table or a reason, not a half-filled table.
framework::Result<PulseLibrary> open_pulse_library() {
    auto library = framework::SharedLibrary::open("libpulse.so.0", "libpulse");
    if (!library) return library.error();
    // The empty braces set every pointer to null, so a field added to PulseLibrary without a
    // lookup below stays null and crashes when called.
    PulseLibrary functions{};
    // The name is plain text and is not checked against the field at build time: a name paired
    // with another function's field would still build and then be called with the wrong signature.
    // Keep each pair matched when adding one.
    library->resolve("pa_bytes_per_second", functions.bytes_per_second);
    library->resolve("pa_context_connect", functions.context_connect);
    library->resolve("pa_context_disconnect", functions.context_disconnect);
    library->resolve("pa_context_errno", functions.context_errno);
    library->resolve("pa_context_get_server_info", functions.context_get_server_info);
    library->resolve("pa_context_get_source_info_list", functions.context_get_source_info_list);
    library->resolve("pa_context_get_state", functions.context_get_state);
    library->resolve("pa_context_new", functions.context_new);
    library->resolve("pa_context_rttime_new", functions.context_rttime_new);
    library->resolve("pa_context_set_state_callback", functions.context_set_state_callback);
    library->resolve("pa_context_unref", functions.context_unref);
    library->resolve("pa_operation_cancel", functions.operation_cancel);
    library->resolve("pa_operation_get_state", functions.operation_get_state);
    library->resolve("pa_operation_unref", functions.operation_unref);
    library->resolve("pa_rtclock_now", functions.rtclock_now);
    library->resolve("pa_sample_spec_valid", functions.sample_spec_valid);
    library->resolve("pa_stream_connect_record", functions.stream_connect_record);
    library->resolve("pa_stream_cork", functions.stream_cork);
    library->resolve("pa_stream_disconnect", functions.stream_disconnect);
    library->resolve("pa_stream_drop", functions.stream_drop);
    library->resolve("pa_stream_get_state", functions.stream_get_state);
    library->resolve("pa_stream_new", functions.stream_new);
    library->resolve("pa_stream_peek", functions.stream_peek);
    library->resolve("pa_stream_readable_size", functions.stream_readable_size);
    library->resolve("pa_stream_set_read_callback", functions.stream_set_read_callback);
    library->resolve("pa_stream_set_state_callback", functions.stream_set_state_callback);
    library->resolve("pa_stream_unref", functions.stream_unref);
    library->resolve("pa_strerror", functions.strerror);
    library->resolve("pa_threaded_mainloop_free", functions.threaded_mainloop_free);
    library->resolve("pa_threaded_mainloop_get_api", functions.threaded_mainloop_get_api);
    library->resolve("pa_threaded_mainloop_lock", functions.threaded_mainloop_lock);
    library->resolve("pa_threaded_mainloop_new", functions.threaded_mainloop_new);
    library->resolve("pa_threaded_mainloop_signal", functions.threaded_mainloop_signal);
    library->resolve("pa_threaded_mainloop_start", functions.threaded_mainloop_start);
    library->resolve("pa_threaded_mainloop_stop", functions.threaded_mainloop_stop);
    library->resolve("pa_threaded_mainloop_unlock", functions.threaded_mainloop_unlock);
    library->resolve("pa_threaded_mainloop_wait", functions.threaded_mainloop_wait);
    library->resolve("pa_usec_to_bytes", functions.usec_to_bytes);
    // One check after the whole run covers the lookups above, which is why their outcomes are not
    // tested one by one.
    if (auto resolved = library->all_resolved(); !resolved) return resolved.error();
    return functions;
}

}  // namespace

// The opener is passed as a template argument, so the stored outcome belongs to this function.
framework::Result<const PulseLibrary*> pulse_library() { return framework::opened_once<open_pulse_library>(); }

}  // namespace platform::linux_backend
