#pragma once
// Refuses every request for a file: address that a page of the profile makes (fetch, XHR,
// images, frames, directory listings). The profile holds only the application's own pages,
// and none of them reads local files: the native half reads what the pages need, behind its
// own path checks. The page settings and scheme flags close the same door; this guard keeps it
// closed should either change.
#include <QWebEngineUrlRequestInterceptor>

namespace framework::qt {

class FileUrlGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

}  // namespace framework::qt
