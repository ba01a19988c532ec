#pragma once
// One application window: a top-level QWebEngineView with its page and command bridge.
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <string>
#include <vector>

#include "../backend.hpp"
#include "x11_window_state.hpp"

namespace framework::qt {

class BridgeEndpoint;

// The top-level widget. Reports its events; a close request the listeners do not prevent
// destroys it.
class WebWindow : public QWebEngineView {
public:
    using EventSink = std::function<void(WindowEvent&)>;
    using DestroyedSink = std::function<void()>;
    WebWindow(EventSink on_event, DestroyedSink on_destroyed);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void report(WindowEvent::Kind kind);

    EventSink on_event_;
    DestroyedSink on_destroyed_;
};

class QtWindow : public WindowBackend {
public:
    // The page is not loaded yet: load() starts it (QtBackend decides when).
    QtWindow(const WindowConfig& config, WebWindow* view, BridgeEndpoint* bridge, QUrl url);
    ~QtWindow() override;

    const std::string& label() const override { return label_; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> unminimize() override;
    Result<void> set_focus() override;
    Result<bool> is_visible() override;
    Result<void> set_position(PhysicalPosition position) override;
    Result<void> set_position(LogicalPosition position) override;
    Result<PhysicalPosition> outer_position() override;
    Result<PhysicalSize> outer_size() override;
    Result<PhysicalSize> inner_size() override;
    Result<void> set_size(LogicalSize size) override;
    Result<double> scale_factor() override;
    Result<void> set_ignore_cursor_events(bool ignore) override;
    Result<void> set_always_on_top(bool on_top) override;
    Result<uint64_t> native_handle() override;
    Result<void> start_dragging() override;
    Result<void> eval(const std::string& script) override;
    Result<void> reload() override;
    void deliver_event(const std::string& event, const std::string& payload_json) override;

    // Makes a new page for the view, wired to the window's bridge; installs the first one now.
    // A window whose renderer ended gets a new page from it when it reloads: a crashed page
    // loaded again in place comes up without its injected scripts, the bridge among them (seen
    // with Qt WebEngine 6.4 for most of the pages of a renderer that served five).
    using PageMaker = std::function<QWebEnginePage*()>;
    void set_page_maker(PageMaker make);

    // The first showing honours the configuration's `focus` setting.
    void show_at_creation(bool focus);

    // Starts loading the page, once. Showing the window or running a script in it starts it
    // too, so a window whose page waits is never shown or scripted without its page.
    void load();
    bool load_started() const { return load_started_; }
    // The page's load ended: the scripts that waited for it run now, in order.
    void load_finished();

private:
    Result<WebWindow*> view() const;

    std::string label_;
    bool focusable_;
    bool resizable_;
    ExtraWindowStates extra_states_;
    QPointer<WebWindow> view_;
    QPointer<BridgeEndpoint> bridge_;
    QUrl url_;
    PageMaker make_page_;
    bool load_started_ = false;
    bool load_done_ = false;
    // Scripts evaluated before the load ended: run before that, they would run in the empty
    // document that the page replaces, and be lost.
    std::vector<QString> waiting_scripts_;
};

}  // namespace framework::qt
