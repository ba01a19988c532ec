#pragma once
// A web view's page that stays on the application's own origin: navigations elsewhere are
// refused (external links go through the URL opener), no page opens new windows, and device
// features are answered by grants_feature.
#include <QWebEnginePage>

#include <optional>
#include <string>

namespace framework::qt {

class AppWebPage : public QWebEnginePage {
public:
    AppWebPage(QWebEngineProfile* profile, std::optional<std::string> dev_url, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    std::optional<std::string> dev_url_;
};

}  // namespace framework::qt
