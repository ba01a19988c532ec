#include "x11_clipboard.hpp"

#include <QByteArray>
#include <QEventLoop>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <utility>

#include "x11_clipboard_targets.hpp"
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
        // A copy of the very text a paste still serves keeps the paste's claim: a program that
        // reads the paste's keys late asks with the keys' older time, which a newer claim
        // refuses, and would paste nothing.
        if (still_offered(text)) return ClipboardStatus::Written;
        return replace_with([&] {
            auto* data = new QMimeData;
            data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            return data;
        });
    }

    PasteOfferResult offer_paste_text(const std::string& text) override {
        PasteOfferResult result = offer_text_on_x11_selection(text);
        std::lock_guard lock(latest_offer_mutex_);
        latest_offer_ = result.offer;
        latest_offer_text_ = text;
        return result;
    }

    ClipboardWriteAllResult write_all(const ClipboardContents& contents, PasteOffer* paste) override {
        ClipboardWriteAllResult result;
        const auto make_data = [&]() -> QMimeData* {
            if (contents.empty()) return nullptr;
            auto* data = new QMimeData;
            for (const ClipboardEntry& entry : contents) {
                data->setData(QString::fromStdString(entry.format),
                              QByteArray(reinterpret_cast<const char*>(entry.bytes.data()),
                                         static_cast<qsizetype>(entry.bytes.size())));
            }
            return data;
        };
        // Our own writes all happen on the GUI thread, so a copy made while the paste waited
        // has reached the X server by the time this check runs.
        result.status = replace_with(make_data, [&] { return !paste || paste->on_clipboard(); });
        if (result.status != ClipboardStatus::Written || contents.empty() || on_gui_thread()) return result;
        // Ask the X server what other programs are now offered, as they would: Qt takes any
        // data, and a format it cannot serve back is only seen from outside. (The GUI thread
        // itself must answer that question, so it cannot ask it.)
        const auto targets = clipboard_targets_on_x11(std::chrono::milliseconds(1000));
        if (!targets) return result;
        for (const ClipboardEntry& entry : contents) {
            if (std::find(targets->begin(), targets->end(), entry.format) == targets->end()) {
                result.failed_entries.push_back({entry.format, "the clipboard does not offer it"});
            }
        }
        return result;
    }

private:
    bool still_offered(const std::string& text) {
        std::shared_ptr<PasteOffer> offer;
        {
            std::lock_guard lock(latest_offer_mutex_);
            if (!latest_offer_ || latest_offer_text_ != text) return false;
            offer = latest_offer_;
        }
        return offer->on_clipboard();
    }

    // Hands the new contents (null: empty) to Qt, which then owns them and answers every
    // program that reads the clipboard from the event loop.
    template <class MakeData>
    ClipboardStatus replace_with(MakeData make_data) {
        return replace_with(make_data, [] { return true; });
    }

    // The same, only while `still_wanted` holds when the GUI thread gets to it (Superseded).
    template <class MakeData, class StillWanted>
    ClipboardStatus replace_with(MakeData make_data, StillWanted still_wanted) {
        ClipboardStatus status = ClipboardStatus::Unreachable;
        const bool ran = run_([&] {
            QClipboard* clipboard = gui_clipboard();
            if (!clipboard) return;
            if (!still_wanted()) {
                status = ClipboardStatus::Superseded;
                return;
            }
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

    static bool on_gui_thread() {
        QCoreApplication* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }

    template <class MakeData>
    static ClipboardStatus hand_to_qt(QClipboard& clipboard, MakeData& make_data) {
        QMimeData* data = make_data();
        if (!data) {
            clipboard.clear(QClipboard::Clipboard);
            // The server keeps an owner whose claim is newer than ours: then nothing was emptied.
            const QMimeData* left = clipboard.mimeData(QClipboard::Clipboard);
            return !left || left->formats().isEmpty() ? ClipboardStatus::Written : ClipboardStatus::Refused;
        }
        clipboard.setMimeData(data, QClipboard::Clipboard);
        // Qt answers its own data only while the X server really made it the owner.
        return clipboard.mimeData(QClipboard::Clipboard) == data ? ClipboardStatus::Written : ClipboardStatus::Refused;
    }

    GuiThreadRunner run_;
    std::mutex latest_offer_mutex_;
    std::shared_ptr<PasteOffer> latest_offer_;  // the last paste's text, while it may be on the clipboard
    std::string latest_offer_text_;
};

}  // namespace

std::shared_ptr<Clipboard> make_x11_clipboard(GuiThreadRunner run_on_gui_thread) {
    return std::make_shared<X11Clipboard>(std::move(run_on_gui_thread));
}

ClipboardService::Factory x11_clipboard_factory() {
    return [](const ApplicationHandle& app) {
        // A weak reference: the service lives inside the application it would otherwise keep alive.
        std::weak_ptr<AppCore> core = app.core();
        return make_x11_clipboard([core](const std::function<void()>& work) {
            auto alive = core.lock();
            return alive && ApplicationHandle(alive).run_on_main_thread(work).ok();
        });
    };
}

}  // namespace framework
