#pragma once
// Switches for the web engine, which reads them from QTWEBENGINE_CHROMIUM_FLAGS once, before
// its first page. Shared with the start-up benchmark's bare views, so that they start their
// engine as the application does.
#include <QByteArray>

namespace framework::qt {

// The pages' scripts run briefly on a start, a press or a click, never in long hot loops: the
// script engine without its optimising compilers (lite mode), and with its type feedback made
// only for functions that run again, keeps about 10 MiB less written memory in the renderer of
// five windows all day long. Lite mode runs no WebAssembly; saying so as well keeps the engine
// from printing a warning about the two flags at every start.
inline constexpr char kLiteScriptEngine[] = "--js-flags=\"--lite-mode --no-expose-wasm\"";

// Adds switches after those already set, the user's own included.
void add_chromium_flags(const QByteArray& flags);

}  // namespace framework::qt
