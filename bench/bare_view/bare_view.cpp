// The floor the application's start-up is measured against: one Qt WebEngine window showing a
// static page, with nothing of the application around it. It starts the engine the way the
// application does (the same Chromium flags, the same kind of persistent profile, the same
// window size), so that what the application needs beyond this is its own cost.
// Usage: zarn-bare-view [page.html]   (defaults to the page beside this source)
// With ZARN_LOG_LEVEL=debug it prints its steps with the times since it started, in the
// application's trace format, so that bench/startup.mjs can set them side by side.
#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/startup_trace.hpp"

namespace {

void mark(const char* step) {
    static const bool tracing = [] {
        const char* level = std::getenv("ZARN_LOG_LEVEL");
        return level && std::string(level) == "debug";
    }();
    if (tracing) std::printf("[framework::startup][DEBUG] %s at %.1f ms\n", step, framework::startup_trace::ms_since_process_start());
}

void add_chromium_flags(const QByteArray& flags) {
    QByteArray current = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!current.isEmpty()) current += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", current + flags);
}

}  // namespace

int main(int argc, char** argv) {
    // The trace is read while the program runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    mark("backend starting");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    mark("Qt application created");
    // The flags the application adds for its windows.
    add_chromium_flags("--process-per-site --disable-background-timer-throttling --disable-renderer-backgrounding "
                       "--disable-backgrounding-occluded-windows");

    const QString page_file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZARN_BARE_VIEW_PAGE);
    auto* profile = new QWebEngineProfile(QStringLiteral("webview"), &application);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        profile->setPersistentStoragePath(QString::fromLocal8Bit(data) + QStringLiteral("/zarn-bare-view/webview"));
    }

    QWebEngineView view;
    auto* page = new QWebEnginePage(profile, &view);
    page->setBackgroundColor(Qt::white);
    view.setPage(page);
    view.setWindowTitle(QStringLiteral("Bare view"));
    view.resize(950, 700);
    page->setUrl(QUrl::fromLocalFile(page_file));
    view.show();
    mark("window main created");
    QObject::connect(page, &QWebEnginePage::loadFinished, [] { mark("page main loaded"); });
    // The view (and with it the page) ends before the application and its profile.
    return application.exec();
}
