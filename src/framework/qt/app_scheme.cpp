/*
 * Gives the application's pages an address scheme of their own and answers requests for it out of
 * an asset source. A request is checked for its host, then for a source, then looked up by its
 * encoded address; a failure at any of these steps ends the job. The page address builder and the
 * origin test take the same optional development address, so a page loaded from that server also
 * passes as the application's own.
 */
#include "app_scheme.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "../asset_protocol.hpp"
#include "../log.hpp"

namespace framework::qt {

namespace {

constexpr std::string_view kLogTarget = "framework::protocol";

bool same_origin(const QUrl& a, const QUrl& b) {
    // A missing port counts as -1, so two addresses without one match, while ports 5173 and 5174
    // on one host differ.
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

}  // namespace

void register_app_scheme() {
    QWebEngineUrlScheme scheme(kAppScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not local: the engine lets local pages load other local schemes, file: among them, and
    // a page of ours reads nothing from disk. Secure and CORS-enabled, the pages reach the
    // account service and the relay as a page on https would.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

AppSchemeHandler::AppSchemeHandler(std::shared_ptr<const AssetSource> assets, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(std::move(assets)) {}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (url.host() != kAppHost) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (!assets_) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QByteArray encoded = url.toEncoded();
    auto response = serve_asset(*assets_, std::string_view(encoded.constData(), static_cast<size_t>(encoded.size())));
    if (!response) {
        log::warn(kLogTarget, "{}", response.error_text());
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine reads the body after this method has returned: the buffer therefore belongs to
    // the job, and setData copies the bytes out of the response, which ends here.
    auto* body = new QBuffer(job);
    body->setData(reinterpret_cast<const char*>(response->body.data()), static_cast<qsizetype>(response->body.size()));
    job->reply(QByteArray::fromStdString(response->mime_type), body);
}

QUrl app_page_url(const std::string& page, const std::optional<std::string>& dev_url) {
    // Slashes are trimmed on both sides of the join, so a base ending in "/" and the page
    // "/index.html" meet in exactly one.
    QString base = dev_url ? QString::fromStdString(*dev_url) : QStringLiteral("%1://%2").arg(kAppScheme, kAppHost);
    while (base.endsWith('/')) base.chop(1);
    QString relative = QString::fromStdString(page);
    while (relative.startsWith('/')) relative.remove(0, 1);
    return QUrl(base + '/' + relative);
}

bool is_app_origin(const QUrl& url, const std::optional<std::string>& dev_url) {
    if (!url.isValid()) return false;
    QUrl app;
    app.setScheme(kAppScheme);
    app.setHost(kAppHost);
    if (same_origin(url, app)) return true;
    // A development server adds a second origin; the built-in one stays accepted beside it.
    return dev_url && same_origin(url, QUrl(QString::fromStdString(*dev_url)));
}

}  // namespace framework::qt
