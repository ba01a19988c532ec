/*
 * Carries commands from a web page to the framework core, and answers and events back as signals.
 * A call is checked for its page's origin, its data is turned into a payload, and the core
 * receives it with a responder that may run on another thread. A generation number ties each call
 * to the document that made it: a new page or a new load raises the number, and answers carrying
 * an older one are dropped.
 */
#include "bridge.hpp"

#include <QFile>
#include <QWebEnginePage>

#include <utility>

#include "../argument_text.hpp"
#include "../core.hpp"
#include "../log.hpp"
#include "app_scheme.hpp"

namespace framework::qt {

namespace {

QString read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

std::string json_text(const Json& value) {
    // Invalid UTF-8 inside a string must not throw on its way to the page.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

BridgeEndpoint::BridgeEndpoint(std::weak_ptr<AppCore> core, std::string label, std::optional<std::string> dev_url,
                               QObject* parent)
    : QObject(parent), core_(std::move(core)), label_(std::move(label)), dev_url_(std::move(dev_url)) {}

void BridgeEndpoint::set_page(QWebEnginePage* page) {
    // Without this, a late load of the old page would still raise the generation and drop answers
    // meant for the new one.
    if (page_) disconnect(page_, nullptr, this, nullptr);
    page_ = page;
    // The calls of the page before are never answered.
    ++generation_;
    connect(page, &QWebEnginePage::loadStarted, this, [this] { document_replaced(); });
}

void BridgeEndpoint::document_replaced() {
    // A call made at generation 2 keeps that 2; once a reload has made it 3, the call's answer no
    // longer matches. Call ids alone could not tell the documents apart, as a new document may use
    // the same ids again.
    ++generation_;
    // The first load replaces no page.
    if (!std::exchange(has_document_, true)) return;
    if (auto core = core_.lock()) {
        WindowEvent replaced{WindowEvent::Kind::PageReplaced};
        core->window_event(label_, replaced);
    }
}

void BridgeEndpoint::deliver(const std::string& event, const std::string& payload_json) {
    Q_EMIT eventDelivered(QString::fromStdString(event), QString::fromStdString(payload_json));
}

void BridgeEndpoint::invoke(double id, const QString& command, const QString& kind, const QString& data) {
    auto core = core_.lock();
    if (!core || !page_) return;
    const std::string name = command.toStdString();
    // Asked at each call, not once per page, since the same page object can navigate to another
    // origin.
    if (!is_app_origin(page_->url(), dev_url_)) {
        // Only the application's own pages may reach native code.
        log::warn("framework::bridge", "refused {} from {}", name, page_->url().toDisplayString().toStdString());
        Q_EMIT answered(id, false, QString::fromStdString(json_text("Command " + name + " not allowed from this origin")));
        return;
    }

    Payload payload;
    if (kind == QLatin1String("bytes")) {
        QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
        payload = std::vector<uint8_t>(bytes.begin(), bytes.end());
    } else {
        auto args = parse_arguments(data.toStdString(), name);
        if (!args) {
            Q_EMIT answered(id, false, QString::fromStdString(json_text(args.error_text())));
            return;
        }
        payload = std::move(*args);
    }

    // The answer may come long after this call, so the endpoint is held by a pointer that turns
    // null when it is destroyed, and the core by a weak one that does not prolong its life.
    QPointer<BridgeEndpoint> self(this);
    const uint64_t generation = generation_;
    std::weak_ptr<AppCore> weak_core = core_;
    Responder responder([self, generation, id, weak_core](Answer answer) {
        auto deliver = [self, generation, id, answer = std::move(answer)] {
            // Checked when the answer is delivered rather than when it is made: the document can
            // still be replaced while the work waits in the loop's queue.
            if (!self || self->generation_ != generation) return;
            Q_EMIT self->answered(id, answer.ok, QString::fromStdString(json_text(answer.value)));
        };
        auto core = weak_core.lock();
        if (!core) return;
        // Asynchronous commands answer from worker threads; the page is reached from the loop only.
        if (core->backend().is_loop_thread()) {
            deliver();
        } else {
            core->backend().post(std::move(deliver));
        }
    });
    core->invoke(Invocation{name, std::move(payload), label_, core->handle(), std::move(responder)});
}

void BridgeEndpoint::painted() { Q_EMIT firstContentfulPaint(); }

void BridgeEndpoint::shapeChanged(double left, double top, double width, double height, double radius) {
    if (!page_ || !is_app_origin(page_->url(), dev_url_)) return;
    Q_EMIT shapeReported(QRectF(left, top, width, height), radius);
}

// Both sources end up inside one function, so their top-level names stay out of the page's
// globals. The bridge source must be a single function expression, as it is wrapped in parentheses
// and called with QWebChannel; the semicolon before it keeps it from being parsed as a
// continuation of the channel source.
QString bridge_script() {
    const QString channel = read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    const QString bridge = read_resource(QStringLiteral(":/zarn/bridge.js"));
    // QWebChannel stays local to the wrapper; the page sees only window.__ZARN_IPC__.
    return QStringLiteral("(function () {\n") + channel + QStringLiteral("\n;(") + bridge +
           QStringLiteral(")(QWebChannel);\n})();\n");
}

}  // namespace framework::qt
