#pragma once
// The native end of one web view's command bridge, published on that page's QWebChannel as
// "zarnBridge". Calls arrive on the event-loop thread and go to the framework core with the
// window's label; answers and events go back as signals.
#include <QObject>
#include <QPointer>
#include <QRectF>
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
    // The CSS selector of the element whose box the page reports (shapeChanged); empty: none.
    Q_PROPERTY(QString shapeElement READ shape_element CONSTANT)
public:
    // Lives as long as `parent` (the window); serves one page at a time (set_page).
    BridgeEndpoint(std::weak_ptr<AppCore> core, std::string label, std::optional<std::string> dev_url,
                   QObject* parent);

    // The page calls come from now on: a window gets a new page when its renderer ended. The
    // calls of the page before are never answered.
    void set_page(QWebEnginePage* page);

    // Hands an event to the page's listeners.
    void deliver(const std::string& event, const std::string& payload_json);

    // Set before the page loads: the page reads it once, when its channel connects.
    void set_shape_element(QString selector) { shape_element_ = std::move(selector); }
    QString shape_element() const { return shape_element_; }

public Q_SLOTS:
    // `kind` is "json" (data: the arguments as JSON text) or "bytes" (data: Base64).
    void invoke(double id, const QString& command, const QString& kind, const QString& data);
    // The page's document painted content for the first time.
    void painted();
    // The shape element's box in CSS pixels and its corner radius; an empty box when the page
    // has no such element.
    void shapeChanged(double left, double top, double width, double height, double radius);

Q_SIGNALS:
    void answered(double id, bool ok, const QString& value);
    void eventDelivered(const QString& event, const QString& payload);
    void firstContentfulPaint();
    void shapeReported(QRectF box, double radius);

private:
    // A new document forgets the calls of the old one: their answers are dropped, and the
    // application hears that the old page was replaced.
    void document_replaced();

    std::weak_ptr<AppCore> core_;
    std::string label_;
    QPointer<QWebEnginePage> page_;
    std::optional<std::string> dev_url_;
    uint64_t generation_ = 0;
    bool has_document_ = false;  // a page has begun loading since the view was made
    QString shape_element_;
};

// The script every page gets before its own scripts run: QWebChannel's client and the bridge.
QString bridge_script();

}  // namespace framework::qt
