#include "web_page.hpp"

#include <QWebEngineSettings>

#include "../log.hpp"
#include "app_scheme.hpp"
#include "media_permission.hpp"

namespace framework::qt {

AppWebPage::AppWebPage(QWebEngineProfile* profile, std::optional<std::string> dev_url, QObject* parent)
    : QWebEnginePage(profile, parent), dev_url_(std::move(dev_url)) {
    // Our scheme is not a local one, so our pages cannot reach file: addresses; were it made
    // local again, this keeps them from it (FileUrlGuard refuses such requests in any case).
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // The pages copy what the user asks them to (the referral link) with the clipboard API,
    // which the engine refuses unless allowed; reading the clipboard stays refused.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);

    // Unanswered requests would leave getUserMedia waiting for ever: every one gets an answer.
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        const bool granted = grants_feature(origin, feature, dev_url_);
        if (!granted) {
            log::warn("framework::webview", "refused feature {} to {}", static_cast<int>(feature),
                      origin.toDisplayString().toStdString());
        }
        setFeaturePermission(origin, feature, granted ? PermissionGrantedByUser : PermissionDeniedByUser);
    });
}

bool AppWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
    (void)type;
    if (is_app_origin(url, dev_url_)) return true;
    // Frames may still start empty.
    if (!is_main_frame && url.scheme() == QLatin1String("about")) return true;
    log::warn("framework::webview", "refused navigation to {}", url.toDisplayString().toStdString());
    return false;
}

QWebEnginePage* AppWebPage::createWindow(WebWindowType type) {
    (void)type;
    log::warn("framework::webview", "refused to open a new window");
    return nullptr;
}

}  // namespace framework::qt
