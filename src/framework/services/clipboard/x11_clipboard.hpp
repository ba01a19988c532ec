#pragma once
// The X11 clipboard: read and written through Qt on the GUI thread (QClipboard lives there
// only), and a paste's text served by a selection owner of our own (x11_selection_offer).
#include <functional>
#include <memory>

#include "clipboard.hpp"
#include "clipboard_service.hpp"

namespace framework {

// Runs work on the GUI thread and waits for it; false when that thread no longer runs.
using GuiThreadRunner = std::function<bool(const std::function<void()>&)>;

std::shared_ptr<Clipboard> make_x11_clipboard(GuiThreadRunner run_on_gui_thread);

// The real service, running its Qt work on the application's event-loop thread.
std::unique_ptr<ClipboardService> build_clipboard_service();

}  // namespace framework
