/*
 * Turns termination signals into ordinary calls on the event loop by way of a pipe. The handler
 * writes one byte per signal; the notifier wakes on the read end, empties the pipe and passes each
 * signal's name on.
 */
#include "exit_signals.hpp"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "../log.hpp"

namespace framework::qt {

namespace {

constexpr std::array<int, 2> kExitSignals = {SIGTERM, SIGINT};

// Written by the handler, read by the notifier; made once per process.
int signal_pipe[2] = {-1, -1};

extern "C" void write_signal_to_pipe(int number) {
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal the loop has yet to read: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
    // The signal may have interrupted code between a failed call and its look at errno, which
    // write could have changed.
    errno = saved_errno;
}

std::string signal_name(int number) {
    switch (number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        default: return "signal " + std::to_string(number);
    }
}

void install_handler(int number) {
    struct sigaction current {};
    if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = write_signal_to_pipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(number, &action, nullptr);
}

}  // namespace

QObject* watch_exit_signals(ExitSignalHandler handler, QObject* parent) {
    // A later call finds the pipe open and reuses it. Non-blocking matters at both ends: the
    // handler must not stall on a full pipe, and the read loop below ends once the pipe is empty.
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        log::warn("framework::qt", "exit signals end the program at once: no pipe ({})", errno);
        return nullptr;
    }
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
        unsigned char byte = 0;
        while (::read(signal_pipe[0], &byte, 1) == 1) handler(signal_name(byte));
    });
    // Installed last, so that a handler never runs before the pipe exists.
    for (int number : kExitSignals) install_handler(number);
    return notifier;
}

}  // namespace framework::qt
