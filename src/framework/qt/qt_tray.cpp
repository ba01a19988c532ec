/*
 * Puts an icon with a context menu in the system tray and passes the id of a chosen item to the
 * callback given at construction. The menu is built once; afterwards only the picture and tooltip
 * can change. Both Qt objects may be deleted before the tray object, so they are held by QPointer
 * and the setters check for null.
 */
#include "qt_tray.hpp"

#include <QCursor>
#include <QImage>
#include <QPixmap>

namespace framework::qt {

QIcon icon_from_image(const Image& image) {
    // Fewer bytes than four per pixel would let QImage read past the buffer: 32 by 32 needs 4096.
    // The cast widens the product before it can overflow.
    if (image.width == 0 || image.height == 0 || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        return {};
    }
    QImage picture(image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                   static_cast<qsizetype>(image.width) * 4, QImage::Format_RGBA8888);
    // The QImage borrows the bytes; the pixmap takes its own copy.
    return QIcon(QPixmap::fromImage(picture.copy()));
}

QtTray::QtTray(const TrayConfig& config, MenuSink on_menu_item)
    : menu_(new QMenu), icon_(new QSystemTrayIcon) {
    for (const MenuItem& item : config.menu) {
        QAction* action = menu_->addAction(QString::fromStdString(item.text));
        QObject::connect(action, &QAction::triggered, [on_menu_item, id = item.id] { on_menu_item(id); });
    }
    icon_->setContextMenu(menu_);
    if (config.menu_on_left_click) {
        // With the menu as context object, the connection ends when the menu is deleted, so the
        // captured raw pointer cannot dangle.
        QObject::connect(icon_, &QSystemTrayIcon::activated, menu_, [menu = menu_.data()](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) menu->popup(QCursor::pos());
        });
    }
    icon_->setIcon(icon_from_image(config.icon));
    icon_->setToolTip(QString::fromStdString(config.tooltip));
    // Shown even without a tray host yet: Qt docks the icon when one appears.
    icon_->show();
}

QtTray::~QtTray() {
    delete icon_.data();
    delete menu_.data();
}

Result<void> QtTray::set_icon(const Image& icon) {
    if (!icon_) return make_error("the tray icon has been removed");
    QIcon converted = icon_from_image(icon);
    // A bad image leaves the current icon in place.
    if (converted.isNull()) return make_error("invalid tray icon image");
    icon_->setIcon(converted);
    return {};
}

Result<void> QtTray::set_tooltip(const std::string& tooltip) {
    if (!icon_) return make_error("the tray icon has been removed");
    icon_->setToolTip(QString::fromStdString(tooltip));
    return {};
}

}  // namespace framework::qt
