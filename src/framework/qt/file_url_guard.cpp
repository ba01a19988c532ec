/*
 * Lets requests pass untouched unless their address is a local file, which is logged and then
 * blocked.
 */
#include "file_url_guard.hpp"

#include "../log.hpp"

namespace framework::qt {

void FileUrlGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!info.requestUrl().isLocalFile()) return;
    log::warn("framework::webview", "refused a page's request for {}", info.requestUrl().toDisplayString().toStdString());
    info.block(true);
}

}  // namespace framework::qt
