#include "x11_clipboard.hpp"

#include <QByteArray>
#include <QEventLoop>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "x11_selection_offer.hpp"

namespace framework {
namespace {

QClipboard* gui_clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

class X11Clipboard : public Clipboard {
public:
    explicit X11Clipboard(GuiThreadRunner run) : run_(std::move(run)) {}

    std::optional<ClipboardContents> read_all(const std::vector<std::string>& left_out) override {
        std::optional<ClipboardContents> contents;
        const bool ran = run_([&] {
            QClipboard* clipboard = gui_clipboard();
            if (!clipboard) return;
            ClipboardContents entries;
            // A foreign owner's data is fetched format by format while we read: copy it all out
            // before anything changes the clipboard.
            if (const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard)) {
                for (const QString& format : data->formats()) {
                    std::string name = format.toStdString();
                    if (std::find(left_out.begin(), left_out.end(), name) != left_out.end()) continue;
                    const QByteArray bytes = data->data(format);
                    entries.push_back({std::move(name), std::vector<uint8_t>(bytes.begin(), bytes.end())});
                }
            }
            contents = std::move(entries);
        });
        if (!ran) return std::nullopt;
        return contents;
    }

    ClipboardStatus write_text(const std::string& text) override {
        return replace_with([&] {
            auto* data = new QMimeData;
            data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            return data;
        });
    }

    PasteOfferResult offer_paste_text(const std::string& text) override {
        return offer_text_on_x11_selection(text);
    }

    ClipboardWriteAllResult write_all(const ClipboardContents& contents) override {
        if (contents.empty()) return {replace_with([] { return static_cast<QMimeData*>(nullptr); }), {}};
        return {replace_with([&] {
                    auto* data = new QMimeData;
                    for (const ClipboardEntry& entry : contents) {
                        data->setData(QString::fromStdString(entry.format),
                                      QByteArray(reinterpret_cast<const char*>(entry.bytes.data()),
                                                 static_cast<qsizetype>(entry.bytes.size())));
                    }
                    return data;
                }),
                {}};
    }

private:
    // Hands the new contents (null: empty) to Qt, which then owns them and answers every
    // program that reads the clipboard from the event loop.
    template <class MakeData>
    ClipboardStatus replace_with(MakeData make_data) {
        ClipboardStatus status = ClipboardStatus::Unreachable;
        const bool ran = run_([&] {
            QClipboard* clipboard = gui_clipboard();
            if (!clipboard) return;
            status = hand_to_qt(*clipboard, make_data);
            // Qt claims the selection with the time of the last X event it handled; when another
            // client took the clipboard a moment ago and Qt has not handled that event yet, the
            // server refuses the older time. Let Qt take in the pending events, then claim again.
            for (int attempt = 0; status == ClipboardStatus::Refused && attempt < 10; ++attempt) {
                QEventLoop pending;
                QTimer::singleShot(10, &pending, &QEventLoop::quit);
                pending.exec(QEventLoop::ExcludeUserInputEvents);
                status = hand_to_qt(*clipboard, make_data);
            }
        });
        return ran ? status : ClipboardStatus::Unreachable;
    }

    template <class MakeData>
    static ClipboardStatus hand_to_qt(QClipboard& clipboard, MakeData& make_data) {
        QMimeData* data = make_data();
        if (!data) {
            clipboard.clear(QClipboard::Clipboard);
            return ClipboardStatus::Written;
        }
        clipboard.setMimeData(data, QClipboard::Clipboard);
        // Qt answers its own data only while the X server really made it the owner.
        return clipboard.mimeData(QClipboard::Clipboard) == data ? ClipboardStatus::Written : ClipboardStatus::Refused;
    }

    GuiThreadRunner run_;
};

}  // namespace

std::shared_ptr<Clipboard> make_x11_clipboard(GuiThreadRunner run_on_gui_thread) {
    return std::make_shared<X11Clipboard>(std::move(run_on_gui_thread));
}

std::unique_ptr<ClipboardService> build_clipboard_service() {
    return std::make_unique<ClipboardService>([](const ApplicationHandle& app) {
        // A weak reference: the service lives inside the application it would otherwise keep alive.
        std::weak_ptr<AppCore> core = app.core();
        return make_x11_clipboard([core](const std::function<void()>& work) {
            auto alive = core.lock();
            return alive && ApplicationHandle(alive).run_on_main_thread(work).ok();
        });
    });
}

}  // namespace framework
