#include "x11_selection_offer.hpp"

#include <xcb/xcb.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace framework {
namespace {

using EventPointer = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

// What the serving thread tells the waiting paste: the target fetched the text, or the
// selection went to another owner.
struct FetchSignal {
    std::mutex mutex;
    std::condition_variable changed;
    bool fetched = false;
    bool lost = false;

    void set(bool FetchSignal::*flag) {
        {
            std::lock_guard lock(mutex);
            this->*flag = true;
        }
        changed.notify_all();
    }
};

// The connection, window and atoms of one claim; lives on the serving thread once claimed.
class SelectionOwner {
public:
    enum Atom { Clipboard, Targets, Timestamp, Utf8String, Text, TextPlainUtf8, TextPlain, AtomCount };

    explicit SelectionOwner(std::string text) : text_(std::move(text)) {}

    ~SelectionOwner() {
        if (!connection_) return;
        if (window_ != XCB_NONE) xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }

    ClipboardStatus claim() {
        int screen_number = 0;
        connection_ = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(connection_)) return ClipboardStatus::Unreachable;
        xcb_screen_t* screen = screen_at(screen_number);
        if (!screen) return ClipboardStatus::Unreachable;
        if (!intern_atoms()) return ClipboardStatus::Unreachable;

        window_ = xcb_generate_id(connection_);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        if (!server_time(claimed_at_)) return ClipboardStatus::Unreachable;

        xcb_set_selection_owner(connection_, window_, atoms_[Clipboard], claimed_at_);
        auto* owner = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, atoms_[Clipboard]), nullptr);
        if (!owner) return ClipboardStatus::Unreachable;
        const bool ours = owner->owner == window_;
        std::free(owner);
        return ours ? ClipboardStatus::Written : ClipboardStatus::Refused;
    }

    // Answers requests until another client owns the selection or the connection breaks.
    void serve() {
        while (EventPointer event{xcb_wait_for_event(connection_), &std::free}) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event.get()));
            } else if (type == XCB_SELECTION_CLEAR) {
                auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event.get());
                if (clear->selection == atoms_[Clipboard]) break;
            }
        }
        signal_.set(&FetchSignal::lost);
    }

    // X resource ids carry their client in the bits above the id mask, the same for every
    // client of a server: a window of the target's client, such as the hidden one a toolkit
    // reads the clipboard through, shares the target window's base.
    void set_target_window(uint64_t window) {
        const uint32_t client_bits = ~xcb_get_setup(connection_)->resource_id_mask;
        std::lock_guard lock(signal_.mutex);
        target_client_ = static_cast<uint32_t>(window) & client_bits;
        has_target_ = window != 0;
    }

    bool owns_selection() {
        {
            std::lock_guard lock(signal_.mutex);
            if (signal_.lost) return false;
        }
        auto* owner = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, atoms_[Clipboard]), nullptr);
        const bool ours = owner && owner->owner == window_;
        std::free(owner);
        return ours;
    }

    FetchSignal& signal() { return signal_; }

private:
    xcb_screen_t* screen_at(int number) {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (; screens.rem; --number, xcb_screen_next(&screens)) {
            if (number == 0) return screens.data;
        }
        return nullptr;
    }

    bool intern_atoms() {
        static constexpr std::array<const char*, AtomCount> names = {
            "CLIPBOARD", "TARGETS", "TIMESTAMP", "UTF8_STRING", "TEXT", "text/plain;charset=utf-8", "text/plain"};
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            cookies[i] = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::string_view(names[i]).size()),
                                         names[i]);
        }
        bool all = true;
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr);
            if (!reply) {
                all = false;
                continue;
            }
            atoms_[i] = reply->atom;
            std::free(reply);
        }
        return all;
    }

    // A server timestamp for the claim: ICCCM asks for the time of a real event, not CurrentTime,
    // so that later owners and stale requests can be told apart.
    bool server_time(xcb_timestamp_t& time) {
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(connection_);
        while (EventPointer event{xcb_wait_for_event(connection_), &std::free}) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                time = reinterpret_cast<xcb_property_notify_event_t*>(event.get())->time;
                return true;
            }
        }
        return false;
    }

    bool is_text_target(xcb_atom_t target) const {
        return target == atoms_[Utf8String] || target == atoms_[Text] || target == atoms_[TextPlainUtf8] ||
               target == atoms_[TextPlain];
    }

    void answer(const xcb_selection_request_event_t& request) {
        // SendEvent always carries 32 bytes; the notify event is shorter.
        union {
            xcb_selection_notify_event_t notify;
            char bytes[32];
        } padded{};
        xcb_selection_notify_event_t& notify = padded.notify;
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = XCB_NONE;
        // Clients from before ICCCM 2.0 name no property and expect the target's name.
        const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        const bool current = request.time == XCB_CURRENT_TIME || request.time >= claimed_at_;
        bool delivered_text = false;

        if (current && request.selection == atoms_[Clipboard]) {
            if (request.target == atoms_[Targets]) {
                const std::array<xcb_atom_t, 6> targets = {atoms_[Targets],    atoms_[Timestamp],
                                                           atoms_[Utf8String], atoms_[TextPlainUtf8],
                                                           atoms_[TextPlain],  atoms_[Text]};
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                                    32, targets.size(), targets.data());
                notify.property = property;
            } else if (request.target == atoms_[Timestamp]) {
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    XCB_ATOM_INTEGER, 32, 1, &claimed_at_);
                notify.property = property;
            } else if (is_text_target(request.target) && fits_one_request()) {
                // TEXT lets the owner pick the encoding; UTF8_STRING is the one every reader knows.
                const xcb_atom_t type = request.target == atoms_[Text] ? atoms_[Utf8String] : request.target;
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                                    static_cast<uint32_t>(text_.size()), text_.data());
                notify.property = property;
                delivered_text = true;
            }
        }
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, padded.bytes);
        xcb_flush(connection_);
        if (delivered_text && from_target(request.requestor)) signal_.set(&FetchSignal::fetched);
    }

    bool from_target(xcb_window_t requestor) {
        const uint32_t client_bits = ~xcb_get_setup(connection_)->resource_id_mask;
        std::lock_guard lock(signal_.mutex);
        return has_target_ && (requestor & client_bits) == target_client_;
    }

    // A text longer than one request could carry would need the incremental protocol; a
    // dictation never comes near the limit (megabytes with BIG-REQUESTS), so such a text is
    // refused rather than cut.
    bool fits_one_request() const {
        const uint64_t limit_bytes = uint64_t{xcb_get_maximum_request_length(connection_)} * 4;
        return text_.size() + 64 <= limit_bytes;
    }

    std::string text_;
    FetchSignal signal_;
    bool has_target_ = false;     // under signal_.mutex
    uint32_t target_client_ = 0;  // under signal_.mutex
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_timestamp_t claimed_at_ = XCB_CURRENT_TIME;
    std::array<xcb_atom_t, AtomCount> atoms_{};
};

class X11PasteOffer : public PasteOffer {
public:
    explicit X11PasteOffer(std::shared_ptr<SelectionOwner> owner) : owner_(std::move(owner)) {}

    void set_target_window(uint64_t window) override { owner_->set_target_window(window); }

    PasteFetch wait_until_fetched(std::chrono::milliseconds timeout) override {
        FetchSignal& signal = owner_->signal();
        std::unique_lock lock(signal.mutex);
        signal.changed.wait_for(lock, timeout, [&] { return signal.fetched || signal.lost; });
        if (signal.fetched) return PasteFetch::Fetched;
        return signal.lost ? PasteFetch::Superseded : PasteFetch::TimedOut;
    }

    bool on_clipboard() override { return owner_->owns_selection(); }

private:
    // Shared with the serving thread: the connection stays open while either needs it.
    std::shared_ptr<SelectionOwner> owner_;
};

}  // namespace

PasteOfferResult offer_text_on_x11_selection(const std::string& text) {
    auto owner = std::make_shared<SelectionOwner>(text);
    const ClipboardStatus status = owner->claim();
    if (status != ClipboardStatus::Written) return {status, nullptr};
    try {
        // The thread outlives the paste when the clipboard was not restored: the text then
        // stays on the clipboard, served until another client takes it.
        std::thread([owner] { owner->serve(); }).detach();
    } catch (const std::system_error&) {
        // The claim was already made and is gone with the owner: the clipboard is empty now.
        return {ClipboardStatus::Refused, nullptr};
    }
    return {ClipboardStatus::Written, std::make_shared<X11PasteOffer>(std::move(owner))};
}

}  // namespace framework
