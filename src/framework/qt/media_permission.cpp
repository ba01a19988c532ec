/*
 * Grants a feature only when it is audio capture alone, without video, and the origin is the
 * application's.
 */
#include "media_permission.hpp"

#include "app_scheme.hpp"

namespace framework::qt {

bool grants_feature(const QUrl& security_origin, QWebEnginePage::Feature feature,
                    const std::optional<std::string>& dev_url) {
    return feature == QWebEnginePage::MediaAudioCapture && is_app_origin(security_origin, dev_url);
}

}  // namespace framework::qt
