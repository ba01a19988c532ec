#pragma once
// Integration tests that need Qt's clipboard run their tests on a second thread while the
// process's main thread runs the Qt event loop, as in the application.
#include "framework/services/clipboard/x11_clipboard.hpp"

namespace test_support {

// Runs work on the Qt event-loop thread and waits for it.
framework::GuiThreadRunner gui_thread_runner();

}  // namespace test_support
