#pragma once
// The "zarn" scheme: application pages are served from the embedded assets at
// zarn://localhost/, or from a development server when one is configured.
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <memory>
#include <optional>
#include <string>

#include "../asset_source.hpp"

namespace framework::qt {

inline constexpr char kAppScheme[] = "zarn";
inline constexpr char kAppHost[] = "localhost";

// Must run before the QApplication is created. Secure, so pages get crypto.randomUUID,
// localStorage and WebSocket as on https; local, so no web page can load from it.
void register_app_scheme();

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    AppSchemeHandler(std::shared_ptr<const AssetSource> assets, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::shared_ptr<const AssetSource> assets_;
};

// Where an application page ("index.html", "index.html#recording-overlay") is loaded from.
QUrl app_page_url(const std::string& page, const std::optional<std::string>& dev_url);

// Whether `url` belongs to the application's own pages: zarn://localhost, or the
// development server's origin when one is configured.
bool is_app_origin(const QUrl& url, const std::optional<std::string>& dev_url);

}  // namespace framework::qt
