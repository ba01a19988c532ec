// A stand-in for a desktop's clipboard manager, after the freedesktop convention: it owns the
// CLIPBOARD_MANAGER selection; a program about to end that owns the CLIPBOARD converts
// CLIPBOARD_MANAGER to SAVE_TARGETS, and the manager then copies every target of the CLIPBOARD
// from it, answers the conversion, and from then on owns the CLIPBOARD and serves the copies.
// Prints "ready" once it owns CLIPBOARD_MANAGER and "saved N" after each save of N targets.
#include <poll.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using EventPointer = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

// How long one owner gets to answer one conversion.
constexpr auto kAnswerTimeout = std::chrono::seconds(3);

// One target's answer as the CLIPBOARD owner gave it, kept with its type and format so that
// answer_clipboard can write an equal property for a later requestor. The format is the width of a
// unit in bits, while the size of bytes counts bytes whatever the format.
struct Saved {
    xcb_atom_t target;
    xcb_atom_t type;
    uint8_t format;
    std::string bytes;
};

// Runs on one thread with one connection and one window, which is both the owner of the selections
// and the requestor of conversions. start() has to succeed before serve() is called. A save waits
// for events inside serve()'s own loop, so whatever arrives in the meantime goes to held_ and is
// looked at when the save is done.
class Manager {
public:
    bool start() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return false;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        clipboard_ = intern("CLIPBOARD");
        manager_ = intern("CLIPBOARD_MANAGER");
        save_targets_ = intern("SAVE_TARGETS");
        targets_ = intern("TARGETS");
        transfer_ = intern("ZARN_TEST_CLIPBOARD_MANAGER_TRANSFER");
        incr_ = intern("INCR");
        // Targets that name a protocol, not the content.
        for (const char* name : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION",
                                 "INSERT_PROPERTY"}) {
            not_content_.push_back(intern(name));
        }

        window_ = xcb_generate_id(connection_);
        // server_time() waits for a PropertyNotify on this window; without this mask the server
        // would not send one and start() would hang.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        const xcb_timestamp_t now = server_time();
        return claim(manager_, now);
    }

    void serve() {
        while (EventPointer event{xcb_wait_for_event(connection_), &std::free}) {
            // The top bit marks an event sent by another client with SendEvent, so it is masked
            // off before comparing. Errors arrive here with type 0 and are skipped as well.
            if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) continue;
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event.get());
            if (request.selection == manager_ && request.target == save_targets_) {
                save(request);
            } else if (request.selection == clipboard_) {
                answer_clipboard(request);
            } else {
                // Any other target of CLIPBOARD_MANAGER is refused, so its requestor gets an
                // answer instead of waiting for one.
                notify(request, XCB_NONE);
            }
        }
    }

private:
    xcb_atom_t intern(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        // The request creates an atom that does not exist yet, so XCB_NONE stands only for a
        // failed request.
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    xcb_timestamp_t server_time() {
        // Appending zero bytes leaves the property's content as it was but still raises a
        // PropertyNotify, which carries the server's current time.
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(connection_);
        // Other events are dropped here. That loses no request, because start() calls this before
        // it claims a selection.
        while (EventPointer event{xcb_wait_for_event(connection_), &std::free}) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                return reinterpret_cast<xcb_property_notify_event_t*>(event.get())->time;
            }
        }
        return XCB_CURRENT_TIME;
    }

    bool claim(xcb_atom_t selection, xcb_timestamp_t time) {
        // This request has no reply, and the server silently ignores it when the time is older
        // than the selection's last change. Ownership is therefore read back, and that round trip
        // also sends the request.
        xcb_set_selection_owner(connection_, window_, selection, time);
        auto* owner = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr);
        const bool owned = owner && owner->owner == window_;
        std::free(owner);
        return owned;
    }

    // The next event that answers our conversion, within the timeout; other events wait.
    EventPointer wait_for_answer() {
        // The deadline is set once, so a stream of unrelated events cannot prolong the wait.
        const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
        for (;;) {
            // xcb may already have read events into its own queue, where poll() on the descriptor
            // would not see them, so the queue is emptied before each sleep.
            while (EventPointer event{xcb_poll_for_event(connection_), &std::free}) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) return event;
                held_.push_back(std::move(event));
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_)) return {nullptr, &std::free};
            pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(left.count()));
        }
    }

    // The CLIPBOARD's `target` from its owner, read from our property; nothing when refused.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> convert(xcb_atom_t target, xcb_timestamp_t time) {
        // The owner writes the data into transfer_ on our window and then sends a SelectionNotify;
        // a property of XCB_NONE in it means refusal. A timeout or a lost connection ends the same
        // way for the caller, with a null reply.
        xcb_convert_selection(connection_, window_, clipboard_, target, transfer_, time);
        xcb_flush(connection_);
        EventPointer answer = wait_for_answer();
        auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(answer.get());
        if (!notify || notify->property == XCB_NONE) return {nullptr, &std::free};
        // The delete flag removes the property once it has been read to its end, so the next
        // conversion can use it again. The length is in units of four bytes: 0x1000000 of them are
        // 64 MiB.
        return {xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 1, window_, transfer_, XCB_GET_PROPERTY_TYPE_ANY,
                                                        0, 0x1000000),
                                       nullptr),
                &std::free};
    }

    bool is_content(xcb_atom_t target) const {
        for (xcb_atom_t other : not_content_) {
            if (other == target) return false;
        }
        return true;
    }

    void save(const xcb_selection_request_event_t& request) {
        // Copies are gathered apart from saved_, so a save that fails leaves the earlier ones in
        // place.
        std::vector<Saved> copies;
        auto offered = convert(targets_, request.time);
        if (offered && offered->type == XCB_ATOM_ATOM) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(offered.get()));
            // An atom takes four bytes, so a value of 20 bytes lists five targets.
            const std::vector<xcb_atom_t> list(atoms, atoms + xcb_get_property_value_length(offered.get()) / 4);
            for (xcb_atom_t target : list) {
                if (!is_content(target)) continue;
                auto data = convert(target, request.time);
                // Format 0 means that the property does not exist. Skipping it also keeps
                // copy.format / 8 from being zero in answer_clipboard. The INCR type announces
                // content sent in pieces, so such a target is left out of the copies.
                if (!data || data->format == 0 || data->type == incr_) continue;
                const auto* bytes = static_cast<const char*>(xcb_get_property_value(data.get()));
                copies.push_back({target, data->type, data->format,
                                  std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(data.get())))});
            }
        }
        // The claim comes after the last conversion, because conversions go to whoever owns the
        // CLIPBOARD at that moment. With nothing copied, the selection stays with its owner.
        const bool saved = !copies.empty() && claim(clipboard_, request.time);
        if (saved) saved_ = std::move(copies);
        // The requestor may end as soon as it gets this answer, so the copies and the ownership
        // are settled first.
        notify(request, saved ? request.property : XCB_NONE);
        std::printf("saved %zu\n", saved ? saved_.size() : 0);
        std::fflush(stdout);
        // Requests that came in during the save are answered only now, when saved_ holds the new
        // copies; held events of other kinds are discarded.
        for (EventPointer& held : held_) {
            if ((held->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                answer_clipboard(*reinterpret_cast<xcb_selection_request_event_t*>(held.get()));
            }
        }
        held_.clear();
    }

    void answer_clipboard(const xcb_selection_request_event_t& request) {
        // serve() passes only CLIPBOARD requests, but a held one may be for the manager selection,
        // such as a second SAVE_TARGETS during a save. It is refused.
        if (request.selection != clipboard_) return notify(request, XCB_NONE);
        if (request.target == targets_) {
            // TARGETS is added by hand, since is_content keeps it out of the saved copies.
            std::vector<xcb_atom_t> offered{targets_};
            for (const Saved& copy : saved_) offered.push_back(copy.target);
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM,
                                32, static_cast<uint32_t>(offered.size()), offered.data());
            return notify(request, request.property);
        }
        for (const Saved& copy : saved_) {
            if (copy.target != request.target) continue;
            // The server counts units of the format, not bytes: 12 bytes make 3 units at format 32
            // and 12 units at format 8.
            const uint32_t units = static_cast<uint32_t>(copy.bytes.size() / (copy.format / 8));
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, copy.type,
                                copy.format, units, copy.bytes.data());
            // The property is written before the notify, because the requestor reads it as soon as
            // the event arrives.
            return notify(request, request.property);
        }
        notify(request, XCB_NONE);
    }

    // Ends a conversion: the request's fields are echoed so that the requestor can match the
    // answer, and a property of XCB_NONE tells it that there is no data.
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        // SendEvent always carries 32 bytes; the notify event is shorter.
        union {
            xcb_selection_notify_event_t notify;
            char bytes[32];
        } padded{};
        padded.notify.response_type = XCB_SELECTION_NOTIFY;
        padded.notify.time = request.time;
        padded.notify.requestor = request.requestor;
        padded.notify.selection = request.selection;
        padded.notify.target = request.target;
        padded.notify.property = property;
        // With an empty event mask, the server delivers the event to the client that created the
        // requestor window.
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, padded.bytes);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE, manager_ = XCB_NONE, save_targets_ = XCB_NONE, targets_ = XCB_NONE;
    xcb_atom_t transfer_ = XCB_NONE, incr_ = XCB_NONE;
    std::vector<xcb_atom_t> not_content_;
    std::vector<Saved> saved_;
    // Filled by wait_for_answer and emptied at the end of each save.
    std::vector<EventPointer> held_;
};

}  // namespace

int main() {
    Manager manager;
    if (!manager.start()) return 1;
    std::printf("ready\n");
    // A piped stdout is buffered in full, so without the flush a reader waiting for the line would
    // not see it.
    std::fflush(stdout);
    manager.serve();
    return 0;
}
