#pragma once
// A tray icon with its menu, which opens on a left click as on a right click.
#include <QMenu>
#include <QSystemTrayIcon>

#include <QPointer>

#include <vector>

#include "../backend.hpp"

namespace framework::qt {

QIcon icon_from_image(const Image& image);

class QtTray : public TrayBackend {
public:
    using MenuSink = std::function<void(const std::string& item_id)>;
    QtTray(const TrayConfig& config, MenuSink on_menu_item);
    ~QtTray() override;

    Result<void> set_icon(const Image& icon) override;
    Result<void> set_tooltip(const std::string& tooltip) override;

    // The Qt objects behind the tray, which must go before the QApplication does.
    std::vector<QPointer<QObject>> qt_objects() const { return {menu_.data(), icon_.data()}; }

private:
    QPointer<QMenu> menu_;
    QPointer<QSystemTrayIcon> icon_;
};

}  // namespace framework::qt
