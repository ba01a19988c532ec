#pragma once
// libatspi, opened when another program's text is first read rather than linked: linked, it
// loads with GObject into every start, ahead of the main window's page, while it is first
// needed at a paste.
#include <atspi/atspi.h>

#include "framework/result.hpp"

namespace platform::linux_backend {

// The libatspi functions the accessibility reader calls, and GObject's reference counting
// (from the GObject libatspi itself loads).
struct AtspiLibrary {
    decltype(&atspi_accessible_get_child_at_index) accessible_get_child_at_index;
    decltype(&atspi_accessible_get_child_count) accessible_get_child_count;
    decltype(&atspi_accessible_get_editable_text_iface) accessible_get_editable_text_iface;
    decltype(&atspi_accessible_get_process_id) accessible_get_process_id;
    decltype(&atspi_accessible_get_role) accessible_get_role;
    decltype(&atspi_accessible_get_state_set) accessible_get_state_set;
    decltype(&atspi_accessible_get_text_iface) accessible_get_text_iface;
    decltype(&atspi_exit) exit;
    decltype(&atspi_get_desktop) get_desktop;
    decltype(&atspi_init) init;
    decltype(&atspi_set_main_context) set_main_context;
    decltype(&atspi_set_timeout) set_timeout;
    decltype(&atspi_state_set_contains) state_set_contains;
    decltype(&atspi_text_get_caret_offset) text_get_caret_offset;
    decltype(&atspi_text_get_character_count) text_get_character_count;
    decltype(&atspi_text_get_n_selections) text_get_n_selections;
    decltype(&atspi_text_get_selection) text_get_selection;
    decltype(&atspi_text_get_text) text_get_text;
    decltype(&g_object_ref) object_ref;
    decltype(&g_object_unref) object_unref;
};

// Opens libatspi once and answers its functions; fails with the loader's reason when the
// library or one of its functions is missing. Thread-safe.
framework::Result<const AtspiLibrary*> atspi_library();

}  // namespace platform::linux_backend
