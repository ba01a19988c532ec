#pragma once
// Which page may use which device: only the application's own pages may open the
// microphone (the settings page's level meter); every other feature and origin is refused.
#include <QUrl>
#include <QWebEnginePage>

#include <optional>
#include <string>

namespace framework::qt {

bool grants_feature(const QUrl& security_origin, QWebEnginePage::Feature feature,
                    const std::optional<std::string>& dev_url);

}  // namespace framework::qt
