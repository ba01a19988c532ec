#pragma once
// The real windowing backend: Qt 6 Widgets with WebEngine web views and a WebChannel command
// bridge. Create it first thing in main: the app scheme must be registered before the
// QApplication exists, and the QApplication before any service starts.
#include <QPointer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../backend.hpp"
#include "raster_composition.hpp"

class QApplication;
class QWebEngineProfile;
class QObject;

namespace framework::qt {

class QtWindow;

class QtBackend : public Backend, public std::enable_shared_from_this<QtBackend> {
public:
    // Fails when there is no X11 display to connect to (only X11 is supported).
    static Result<std::shared_ptr<QtBackend>> create(int& argc, char** argv);
    ~QtBackend() override;

    void attach(std::shared_ptr<AppCore> core) override;
    int run_loop(std::function<void()> started) override;
    bool post(std::function<void()> work) override;
    bool is_loop_thread() const override;
    void exit_loop(int code) override;
    void restart() override;
    void on_exit_signal(std::function<void(const std::string& signal)> requested) override;

    Result<std::shared_ptr<WindowBackend>> create_window(const WindowConfig& config) override;
    Result<std::shared_ptr<TrayBackend>> create_tray(const TrayConfig& config) override;

    Result<PhysicalPoint> cursor_position() override;
    Result<std::vector<Monitor>> monitors() override;
    Result<std::optional<Monitor>> primary_monitor() override;
    void show_startup_failure(const std::string& title, const std::string& summary, const std::string& detail) override;

private:
    QtBackend(int& argc, char** argv);
    void drain_posted();
    QWebEngineProfile* profile();
    void relaunch();
    // Loads the pages of the windows that waited for the first visible page to paint.
    void release_waiting_pages();

    std::unique_ptr<QApplication> application_;
    std::weak_ptr<AppCore> core_;
    std::vector<std::string> arguments_;

    mutable std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
    bool drain_scheduled_ = false;
    bool loop_ended_ = false;

    std::atomic<bool> exit_requested_{false};
    std::atomic<int> exit_code_{0};
    std::atomic<bool> restart_requested_{false};
    std::function<void(const std::string&)> exit_signal_handler_;

    // How the web views are composed, decided before the first of them exists.
    CompositionChoice composition_;
    QWebEngineProfile* profile_ = nullptr;
    // Windows created hidden while the first visible window's page has not painted yet load
    // their pages after it: they share its renderer, and the user waits for that page only.
    bool first_visible_window_created_ = false;
    bool awaiting_first_paint_ = false;
    std::vector<std::weak_ptr<QtWindow>> waiting_pages_;
    // The labels of those pages still loading; when the last has loaded, start-up is over.
    std::set<std::string> start_up_pages_loading_;
    // Every window and tray object, deleted when the loop ends: web views must go before
    // their profile, and everything before the QApplication.
    std::vector<QPointer<QObject>> owned_;
};

}  // namespace framework::qt
