// The floors the application's start-up is measured against: Qt WebEngine windows showing static
// pages, with nothing of the application around them. They start the engine the way the
// application does (the same Chromium flags, the same kind of persistent profile, the same
// window sizes, the same choice between raster and OpenGL composition), so that what the
// application needs beyond them is its own cost.
//  - By default, one window: the least any program showing our main window pays.
//  - With --small-windows, the application's shape: beside the main window, four hidden,
//    frameless, translucent, never-focused small windows with native handles, whose pages (of
//    the same site, so one renderer serves all five) load once the main page has loaded.
// Usage: zarn-bare-view [--small-windows] [page.html]   (defaults to the page beside this source)
// With ZARN_LOG_LEVEL=debug it prints its steps with the times since it started, in the
// application's trace format, so that bench/startup.mjs can set them side by side.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/qt/chromium_flags.hpp"
#include "framework/qt/raster_composition.hpp"
#include "framework/startup_trace.hpp"

namespace {

struct SmallWindow {
    const char* label;
    int width;
    int height;
};

// The application's four small windows, in the order it creates them.
constexpr SmallWindow kSmallWindows[] = {
    {"recording-overlay", 340, 110},
    {"escape-cancel-notification", 320, 56},
    {"permission-restart-notification", 360, 132},
    {"transcription-notification", 450, 120},
};

void mark(const std::string& step) {
    static const bool tracing = [] {
        const char* level = std::getenv("ZARN_LOG_LEVEL");
        return level && std::string(level) == "debug";
    }();
    if (tracing) std::printf("[framework::startup][DEBUG] %s at %.1f ms\n", step.c_str(), framework::startup_trace::ms_since_process_start());
}

// A hidden small window as the application makes one: created (it has a native window) but
// never shown, its page loaded later by load_small_pages.
std::unique_ptr<QWebEngineView> small_window(QWebEngineProfile* profile, const SmallWindow& shape) {
    auto view = std::make_unique<QWebEngineView>();
    auto* page = new QWebEnginePage(profile, view.get());
    page->setBackgroundColor(Qt::transparent);
    view->setPage(page);
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setWindowTitle(QString::fromLatin1(shape.label));
    view->setFixedSize(shape.width, shape.height);
    view->winId();
    return view;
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
    // Composed as the application composes its windows.
    framework::qt::compose_in_software_without_gpu();
    mark("composition chosen");
    // The flags the application adds for its windows.
    framework::qt::add_chromium_flags(QByteArray("--process-per-site ") + framework::qt::kLiteScriptEngine +
                                      " --disable-background-timer-throttling --disable-renderer-backgrounding "
                                      "--disable-backgrounding-occluded-windows");

    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool with_small_windows = arguments.removeAll(QStringLiteral("--small-windows")) > 0;
    const QString page_file = arguments.isEmpty() ? QStringLiteral(ZARN_BARE_VIEW_PAGE) : arguments.first();
    const QString small_page_file = QFileInfo(page_file).dir().filePath(QStringLiteral("small.html"));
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

    // The views (and with them their pages) end before the application and its profile.
    std::vector<std::unique_ptr<QWebEngineView>> small_windows;
    if (with_small_windows) {
        for (const SmallWindow& shape : kSmallWindows) small_windows.push_back(small_window(profile, shape));
    }
    QObject::connect(page, &QWebEnginePage::loadFinished, [&small_windows, small_page_file](bool) {
        mark("page main loaded");
        for (std::size_t index = 0; index < small_windows.size(); ++index) {
            QWebEnginePage* small_page = small_windows[index]->page();
            if (!small_page->url().isEmpty()) continue;
            const std::string label = kSmallWindows[index].label;
            QObject::connect(small_page, &QWebEnginePage::loadFinished, [label] { mark("page " + label + " loaded"); });
            QUrl url = QUrl::fromLocalFile(small_page_file);
            url.setFragment(QString::fromStdString(label));
            small_page->setUrl(url);
        }
    });
    const int code = application.exec();
    small_windows.clear();
    return code;
}
