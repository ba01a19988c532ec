#pragma once
// The system's requests to end the process (SIGTERM, SIGINT) brought to the event loop: the
// signal handler only writes the signal's number into a pipe, which is all it may safely do,
// and a socket notifier reads it there. Once a signal has come, the next of the same kind ends
// the process at once, as it would have without us: an orderly end that hangs can still be cut.
#include <QObject>

#include <functional>
#include <string>

namespace framework::qt {

using ExitSignalHandler = std::function<void(const std::string& signal)>;

// Installs the handlers and answers the notifier, a child of `parent` that calls `handler`
// ("SIGTERM", "SIGINT") on `parent`'s thread. A signal the process was started ignoring (a
// command run in the background with nohup) stays ignored. Nothing when no pipe can be made;
// the signals then keep ending the process at once.
QObject* watch_exit_signals(ExitSignalHandler handler, QObject* parent);

}  // namespace framework::qt
