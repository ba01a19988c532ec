#pragma once
// The native end of one web view's command bridge, published on that page's QWebChannel as
// "zarnBridge". Calls arrive on the event-loop thread and go to the framework core with the
// window's label; answers and events go back as signals.
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QWebEnginePage;

namespace framework {
class AppCore;
}

namespace framework::qt {

class BridgeEndpoint : public QObject {
    Q_OBJECT
public:
    BridgeEndpoint(std::weak_ptr<AppCore> core, std::string label, QWebEnginePage* page,
                   std::optional<std::string> dev_url);

    // Hands an event to the page's listeners.
    void deliver(const std::string& event, const std::string& payload_json);

public Q_SLOTS:
    // `kind` is "json" (data: the arguments as JSON text) or "bytes" (data: Base64).
    void invoke(double id, const QString& command, const QString& kind, const QString& data);
    // The page's document painted content for the first time.
    void painted();

Q_SIGNALS:
    void answered(double id, bool ok, const QString& value);
    void eventDelivered(const QString& event, const QString& payload);
    void firstContentfulPaint();

private:
    // A new document forgets the calls of the old one: their answers are dropped.
    void document_replaced() { ++generation_; }

    std::weak_ptr<AppCore> core_;
    std::string label_;
    QPointer<QWebEnginePage> page_;
    std::optional<std::string> dev_url_;
    uint64_t generation_ = 0;
};

// The script every page gets before its own scripts run: QWebChannel's client and the bridge.
QString bridge_script();

}  // namespace framework::qt
