/*
 * Appends switches to the engine's environment variable, separated by a space from any already
 * there.
 */
#include "chromium_flags.hpp"

namespace framework::qt {

void add_chromium_flags(const QByteArray& flags) {
    QByteArray current = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!current.isEmpty()) current += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", current + flags);
}

}  // namespace framework::qt
