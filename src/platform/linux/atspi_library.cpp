/*
 * Loads libatspi at run time and fills the table of function pointers through which the
 * accessibility reader makes its calls. The opener looks up every entry by its exported name and
 * gives out the table only when all were found; atspi_library() shares that one table.
 */
#include "platform/linux/atspi_library.hpp"

#include "framework/shared_library.hpp"

namespace platform::linux_backend {
namespace {

framework::Result<AtspiLibrary> open_atspi_library() {
    auto library = framework::SharedLibrary::open("libatspi.so.0", "libatspi");
    if (!library) return library.error();
    // Starts with every pointer null. A function added to the struct needs its own resolve line
    // below, or its pointer stays null and all_resolved() has nothing to report.
    AtspiLibrary functions{};
    library->resolve("atspi_accessible_get_child_at_index", functions.accessible_get_child_at_index);
    library->resolve("atspi_accessible_get_child_count", functions.accessible_get_child_count);
    library->resolve("atspi_accessible_get_editable_text_iface", functions.accessible_get_editable_text_iface);
    library->resolve("atspi_accessible_get_process_id", functions.accessible_get_process_id);
    library->resolve("atspi_accessible_get_role", functions.accessible_get_role);
    library->resolve("atspi_accessible_get_state_set", functions.accessible_get_state_set);
    library->resolve("atspi_accessible_get_text_iface", functions.accessible_get_text_iface);
    library->resolve("atspi_exit", functions.exit);
    library->resolve("atspi_get_desktop", functions.get_desktop);
    library->resolve("atspi_init", functions.init);
    library->resolve("atspi_set_main_context", functions.set_main_context);
    library->resolve("atspi_set_timeout", functions.set_timeout);
    library->resolve("atspi_state_set_contains", functions.state_set_contains);
    library->resolve("atspi_text_get_caret_offset", functions.text_get_caret_offset);
    library->resolve("atspi_text_get_character_count", functions.text_get_character_count);
    library->resolve("atspi_text_get_n_selections", functions.text_get_n_selections);
    library->resolve("atspi_text_get_selection", functions.text_get_selection);
    library->resolve("atspi_text_get_text", functions.text_get_text);
    library->resolve("g_object_ref", functions.object_ref);
    library->resolve("g_object_unref", functions.object_unref);
    // The lookups above are not checked one by one; this single check answers for all of them, so
    // it must come after the last.
    if (auto resolved = library->all_resolved(); !resolved) return resolved.error();
    return functions;
}

}  // namespace

// Callers get a pointer to the shared table, not a copy, and the reader keeps that pointer for as
// long as the process runs.
framework::Result<const AtspiLibrary*> atspi_library() { return framework::opened_once<open_atspi_library>(); }

}  // namespace platform::linux_backend
