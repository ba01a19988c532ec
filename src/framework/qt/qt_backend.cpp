#include "qt_backend.hpp"

#include <QApplication>
#include <QCursor>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <malloc.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "../core.hpp"
#include "../log.hpp"
#include "../paths.hpp"
#include "../process_image.hpp"
#include "../spawn.hpp"
#include "../startup_trace.hpp"
#include "app_scheme.hpp"
#include "bridge.hpp"
#include "chromium_flags.hpp"
#include "exit_signals.hpp"
#include "file_url_guard.hpp"
#include "qt_tray.hpp"
#include "qt_window.hpp"
#include "raster_composition.hpp"
#include "screen_geometry.hpp"
#include "web_page.hpp"

namespace framework::qt {

namespace {

constexpr std::string_view kLogTarget = "framework::qt";
// Hidden windows' pages load at the latest this long after the first visible window was
// created, should its page never report a paint.
constexpr int kLongestPageWaitMs = 10000;
// How long after the start-up pages have loaded the heap is trimmed: the engine still frees
// some of what loading them took in the seconds after (measured: trimmed after 2 s, about
// 1.5 MiB of that came back only some launches; after 5 s, every launch).
constexpr int kHeapTrimDelayMs = 5000;
// Set in a relaunched copy to the pid of the copy that started it.
constexpr char kRelaunchedFrom[] = "ZARN_RELAUNCHED_FROM";

// A relaunched copy waits for its predecessor to end, so that the single-instance lock and
// socket are free and it does not hand over to the copy that is going away.
void wait_for_predecessor() {
    const char* value = std::getenv(kRelaunchedFrom);
    if (!value) return;
    const pid_t predecessor = static_cast<pid_t>(std::atol(value));
    unsetenv(kRelaunchedFrom);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (predecessor > 0 && getppid() == predecessor && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Qt's main loop runs on its own dispatcher, not on GLib's default context. Libraries that the
// program drives from threads of their own attach connections to that context: libatspi puts
// its direct connection to every application there, and the thread that reads other programs'
// text then waits on that connection for its answers. A main loop running the same context
// took those answers from under it: the reading thread waited out its whole call time-out
// (measured against a GTK field: 9 to 24 of 100 reads took a second or more, and answered
// nothing; none with this dispatcher). The program uses no GLib source of its own on the main
// thread. A user's own setting is left alone.
void leave_glib_default_context_alone() {
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
}

Result<void> check_display() {
    // Wayland sessions run the program through XWayland: global input needs X11.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("xcb")) return {};
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
        const char* display = std::getenv("DISPLAY");
        return make_error(std::string("cannot connect to the X11 display ") + (display ? display : "(DISPLAY is not set)"));
    }
    return {};
}

// At every start the web engine lists its whole set-up as information records: the GL surface
// and every Chromium switch, some 30 lines on the terminal that say nothing a user can act on.
// Its warnings and errors still show, and QT_LOGGING_RULES, which Qt applies after these
// rules, brings the list back for whoever looks into the engine.
void keep_web_engine_set_up_off_the_terminal() {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

// The command bridge's script, put into each page before any of the page's own scripts runs.
QWebEngineScript bridge_user_script() {
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("zarn-bridge"));
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    bridge.setSourceCode(bridge_script());
    return bridge;
}

std::string termination_text(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
    const char* how = "ended";
    switch (status) {
        case QWebEnginePage::NormalTerminationStatus: how = "ended"; break;
        case QWebEnginePage::AbnormalTerminationStatus: how = "ended abnormally"; break;
        case QWebEnginePage::CrashedTerminationStatus: how = "crashed"; break;
        case QWebEnginePage::KilledTerminationStatus: how = "was killed"; break;
    }
    return std::string(how) + ", exit code " + std::to_string(exit_code);
}

// Loading the pages (their decompressed files, the engine's parsing and navigation state)
// leaves the heap full of freed blocks the allocator keeps for reuse; an idle program does
// not need them back (measured: about 17 MiB of written memory returned to the system).
void trim_heap_after_start_up() {
    QTimer::singleShot(kHeapTrimDelayMs, [] {
        malloc_trim(0);
        startup_trace::mark("heap trimmed");
    });
}

}  // namespace

Result<std::shared_ptr<QtBackend>> QtBackend::create(int& argc, char** argv) {
    // Before anything below sets variables for this process only.
    remember_user_environment();
    startup_trace::mark("backend starting");
    wait_for_predecessor();
    leave_glib_default_context_alone();
    keep_web_engine_set_up_off_the_terminal();
    if (auto display = check_display(); !display) return display.error();
    register_app_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return std::shared_ptr<QtBackend>(new QtBackend(argc, argv));
}

QtBackend::QtBackend(int& argc, char** argv) : arguments_(argv, argv + argc) {
    application_ = std::make_unique<QApplication>(argc, argv);
    // The main window only hides on close; the process ends by an explicit exit.
    QApplication::setQuitOnLastWindowClosed(false);
    startup_trace::mark("Qt application created");
    composition_ = compose_in_software_without_gpu();
    startup_trace::mark("composition chosen");
}

QtBackend::~QtBackend() {
    delete profile_;
    application_.reset();
}

void QtBackend::attach(std::shared_ptr<AppCore> core) {
    core_ = core;
    if (composition_.decided) {
        log::info(kLogTarget, "OpenGL renderer \"{}\": the windows compose {}",
                  composition_.gl_renderer.empty() ? "none" : composition_.gl_renderer,
                  composition_.raster ? "in raster" : "through OpenGL");
    }
    const AppConfig& config = core->config();
    QCoreApplication::setApplicationName(QString::fromStdString(config.product_name));
    QCoreApplication::setApplicationVersion(QString::fromStdString(config.version));
    // Every window without an icon of its own shows the application's, instead of the toolkit's.
    if (QIcon icon = icon_from_image(config.default_window_icon); !icon.isNull()) QApplication::setWindowIcon(icon);
    // Every window shows a page of the application's own origin: one renderer serves them all,
    // instead of one per window (measured: 770 MiB resident for the process tree with five
    // renderers, 438 MiB with one).
    add_chromium_flags("--process-per-site");
    // A user's own script-engine flags are left alone.
    if (!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--js-flags")) add_chromium_flags(kLiteScriptEngine);
    // Qt WebEngine can only turn throttling off for the whole process, before its first page.
    for (const WindowConfig& window : config.windows) {
        if (!window.background_throttling) {
            add_chromium_flags("--disable-background-timer-throttling --disable-renderer-backgrounding "
                               "--disable-backgrounding-occluded-windows");
            break;
        }
    }
}

QWebEngineProfile* QtBackend::profile() {
    if (profile_) return profile_;
    auto core = core_.lock();
    const AppConfig& config = core->config();
    // A named profile keeps localStorage and cookies across runs, in the application's folder.
    profile_ = new QWebEngineProfile(QStringLiteral("webview"));
    if (auto data = app_data_dir(config.identifier)) {
        profile_->setPersistentStoragePath(QString::fromStdString((*data / "webview").string()));
    }
    profile_->installUrlSchemeHandler(kAppScheme, new AppSchemeHandler(config.assets, profile_));
    profile_->setUrlRequestInterceptor(new FileUrlGuard(profile_));

    return profile_;
}

int QtBackend::run_loop(std::function<void()> started) {
    // Called before the loop takes its first events rather than as its first event: the windows
    // made here start their pages' navigations, whose first engine tasks then run ahead of the
    // windows' own first events (measured: the main page's request about 30 ms sooner, its first
    // paint about 50 ms sooner). Whatever `started` queues, an exit among it, runs in the loop.
    started();
    // After the start work, which starts the web engine: ours are the handlers in place while
    // the loop runs. A signal before this still ends the process at once.
    if (exit_signal_handler_) watch_exit_signals(exit_signal_handler_, application_.get());
    const int loop_code = application_->exec();

    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(posted_mutex_);
        loop_ended_ = true;
        dropped.swap(posted_);
    }
    // Dropping unrun work wakes whoever waits for it with an error.
    dropped.clear();

    for (auto& object : owned_) delete object.data();
    owned_.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete profile_;
    profile_ = nullptr;

    if (restart_requested_) relaunch();
    return exit_requested_ ? exit_code_.load() : loop_code;
}

bool QtBackend::post(std::function<void()> work) {
    {
        std::lock_guard lock(posted_mutex_);
        if (loop_ended_) return false;
        posted_.push_back(std::move(work));
        if (drain_scheduled_) return true;
        drain_scheduled_ = true;
    }
    QMetaObject::invokeMethod(application_.get(), [this] { drain_posted(); }, Qt::QueuedConnection);
    return true;
}

void QtBackend::drain_posted() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(posted_mutex_);
        batch.swap(posted_);
        drain_scheduled_ = false;
    }
    for (auto& work : batch) work();
}

bool QtBackend::is_loop_thread() const {
    if (QThread::currentThread() != application_->thread()) return false;
    std::lock_guard lock(posted_mutex_);
    return !loop_ended_;
}

void QtBackend::exit_loop(int code) {
    if (exit_requested_.exchange(true)) return;  // the first request decides the code
    exit_code_ = code;
    QMetaObject::invokeMethod(application_.get(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void QtBackend::restart() {
    restart_requested_ = true;
    exit_loop(0);
}

void QtBackend::on_exit_signal(std::function<void(const std::string& signal)> requested) {
    exit_signal_handler_ = std::move(requested);
}

void QtBackend::relaunch() {
    // An update may have replaced the file while this copy ran: the new one starts.
    std::string program = process_executable().value_or(arguments_.empty() ? std::string() : arguments_.front());

    // The new copy sets its own variables again, from what the user's session gave.
    std::vector<std::string> environment = user_environment();
    environment.push_back(std::string(kRelaunchedFrom) + "=" + std::to_string(getpid()));
    pid_t child = 0;
    if (int failed = spawn_program(child, program, arguments_, std::move(environment), ProgramLookup::ExactPath)) {
        log::error(kLogTarget, "failed to restart {}: {}", program, std::strerror(failed));
    }
}

Result<std::shared_ptr<WindowBackend>> QtBackend::create_window(const WindowConfig& config) {
    auto core = core_.lock();
    if (!core) return make_error("the application is not running");
    const std::optional<std::string>& dev_url = core->config().dev_url;
    const std::string label = config.label;
    std::weak_ptr<AppCore> weak_core = core_;

    auto* view = new WebWindow(
        [weak_core, label](WindowEvent& event) {
            if (auto core = weak_core.lock()) core->window_event(label, event);
        },
        [weak_core, label] {
            if (auto core = weak_core.lock()) core->window_destroyed(label);
        });
    // Lives with the window: a window whose renderer ended gets a new page, served by the same
    // bridge and channel.
    auto* bridge = new BridgeEndpoint(core_, label, dev_url, view);
    auto* channel = new QWebChannel(view);
    channel->registerObject(QStringLiteral("zarnBridge"), bridge);

    Qt::WindowFlags flags = Qt::Window;
    if (!config.decorations) flags |= Qt::FramelessWindowHint;
    if (config.always_on_top) flags |= Qt::WindowStaysOnTopHint;
    if (!config.focusable) flags |= Qt::WindowDoesNotAcceptFocus;
    if (config.decorations) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (config.minimizable) flags |= Qt::WindowMinimizeButtonHint;
        if (config.maximizable && config.resizable) flags |= Qt::WindowMaximizeButtonHint;
        if (config.closable) flags |= Qt::WindowCloseButtonHint;
    }
    view->setWindowFlags(flags);
    view->setWindowTitle(QString::fromStdString(config.title));

    const QColor background = config.transparent ? QColor(Qt::transparent)
                                                 : QColor(config.background_color.r, config.background_color.g,
                                                          config.background_color.b, config.background_color.a);
    if (config.transparent) view->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, background);
    view->setPalette(palette);
    view->setAutoFillBackground(!config.transparent);

    const QSize size(static_cast<int>(std::lround(config.width)), static_cast<int>(std::lround(config.height)));
    if (config.resizable) {
        view->setMinimumSize(static_cast<int>(std::lround(config.min_width)), static_cast<int>(std::lround(config.min_height)));
        view->resize(size);
    } else {
        view->setFixedSize(size);
    }

    auto window = std::make_shared<QtWindow>(config, view, bridge, app_page_url(config.url, dev_url));
    owned_.emplace_back(view);
    std::weak_ptr<QtWindow> weak_window = window;
    window->set_page_maker([this, view, bridge, channel, background, dev_url, weak_window, weak_core, label] {
        auto* page = new AppWebPage(profile(), dev_url, view);
        // The page's own copy: the profile's scripts never reach the renderer that replaces a
        // crashed one (seen with Qt WebEngine 6.4), a new page's own scripts do.
        page->scripts().insert(bridge_user_script());
        page->setWebChannel(channel, QWebEngineScript::MainWorld);
        page->setBackgroundColor(background);
        bridge->set_page(page);
        QObject::connect(page, &QWebEnginePage::loadFinished, view, [this, weak_window, label](bool ok) {
            auto loaded = weak_window.lock();
            if (!loaded) return;
            startup_trace::mark("page " + label + (ok ? " loaded" : " failed to load"));
            loaded->load_finished();
            if (start_up_pages_loading_.erase(label) && start_up_pages_loading_.empty()) trim_heap_after_start_up();
        });
        // The page's renderer ended: the application decides what follows (the window stays
        // blank until it reloads). At the end of the process its renderers go with it.
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view,
                         [this, weak_core, label](QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
                             if (exit_requested_) return;
                             WindowEvent event{WindowEvent::Kind::PageGone};
                             event.detail = termination_text(status, exit_code);
                             if (auto core = weak_core.lock()) core->window_event(label, event);
                         });
        return page;
    });
    QWebEnginePage* page = view->page();

    if (config.visible && !first_visible_window_created_) {
        first_visible_window_created_ = true;
        awaiting_first_paint_ = true;
        auto release = [this] { release_waiting_pages(); };
        QObject::connect(bridge, &BridgeEndpoint::firstContentfulPaint, view, [release, label] {
            startup_trace::mark("page " + label + " painted");
            release();
        });
        QObject::connect(page, &QWebEnginePage::loadFinished, view, [release](bool ok) {
            if (!ok) release();
        });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view, release);
        QTimer::singleShot(kLongestPageWaitMs, view, release);
    }
    if (config.visible) {
        window->show_at_creation(config.focus);
    } else if (awaiting_first_paint_) {
        waiting_pages_.push_back(window);
    } else {
        window->load();
    }
    return std::shared_ptr<WindowBackend>(window);
}

void QtBackend::release_waiting_pages() {
    if (!awaiting_first_paint_) return;
    awaiting_first_paint_ = false;
    std::vector<std::weak_ptr<QtWindow>> waiting;
    waiting.swap(waiting_pages_);
    startup_trace::mark("hidden windows' pages loading");
    for (const auto& weak_window : waiting) {
        if (auto window = weak_window.lock()) start_up_pages_loading_.insert(window->label());
    }
    if (start_up_pages_loading_.empty()) trim_heap_after_start_up();
    for (const auto& weak_window : waiting) {
        if (auto window = weak_window.lock()) window->load();
    }
}

Result<std::shared_ptr<TrayBackend>> QtBackend::create_tray(const TrayConfig& config) {
    std::weak_ptr<AppCore> weak_core = core_;
    auto on_menu_event = config.on_menu_event;
    auto tray = std::make_shared<QtTray>(config, [weak_core, on_menu_event](const std::string& item) {
        auto core = weak_core.lock();
        if (core && on_menu_event) on_menu_event(core->handle(), item);
    });
    for (auto& object : tray->qt_objects()) owned_.push_back(object);
    return std::shared_ptr<TrayBackend>(tray);
}

Result<PhysicalPoint> QtBackend::cursor_position() {
    const QPoint position = QCursor::pos();
    const QPointF physical = to_physical(position, QGuiApplication::screenAt(position));
    return PhysicalPoint{physical.x(), physical.y()};
}

Result<std::vector<Monitor>> QtBackend::monitors() {
    std::vector<Monitor> list;
    for (const QScreen* screen : QGuiApplication::screens()) list.push_back(monitor_of(screen));
    return list;
}

Result<std::optional<Monitor>> QtBackend::primary_monitor() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::optional<Monitor>();
    return std::optional<Monitor>(monitor_of(screen));
}

void QtBackend::show_startup_failure(const std::string& title, const std::string& summary, const std::string& detail) {
    // A plain window of the toolkit's own: it needs no web engine, no tray host and no
    // notification service, so a bare X11 desktop shows it as well as a full one.
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(summary),
                    QMessageBox::Ok);
    box.setInformativeText(QString::fromStdString(detail));
    // Wide enough that a path in the reason stays readable instead of broken into short lines.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 36em; }"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

}  // namespace framework::qt
