// Owns the X11 CLIPBOARD with the given targets, each served from a file's bytes, like a
// program the user copied from. Usage: clipboard_owner TARGET FILE [TARGET FILE ...].
// Prints "ready" once it owns the clipboard and ends when another client takes it.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The 0 asks the server to create the atom if the name is new. A failed request gives XCB_NONE.
xcb_atom_t intern(xcb_connection_t* connection, const std::string& name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// The atom is both what a requestor asks for and the type given to the property that answers it.
struct Target {
    xcb_atom_t atom;
    std::string bytes;
};

}  // namespace

int main(int argc, char** argv) {
    // The program name plus whole pairs makes an odd count: TARGET FILE gives 3, while a TARGET
    // without its file gives 4 and is refused.
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s TARGET FILE [TARGET FILE ...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;

    std::vector<Target> targets;
    for (int i = 1; i + 1 < argc; i += 2) {
        // Each file is read completely before the clipboard is claimed, so later changes to it do
        // not show in what is served.
        std::ifstream file(argv[i + 1], std::ios::binary);
        targets.push_back({intern(connection, argv[i]),
                           std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())});
    }
    const xcb_atom_t clipboard = intern(connection, "CLIPBOARD");
    const xcb_atom_t targets_atom = intern(connection, "TARGETS");

    const xcb_window_t window = xcb_generate_id(connection);
    // Has to be selected when the window is created, because the loop below waits for a property
    // event from it.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // Appending nothing leaves the property's content alone but still makes the server send a
    // PropertyNotify, whose time serves as the timestamp of the claim. Selection owners are meant
    // to give a real server time and not XCB_CURRENT_TIME.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    xcb_timestamp_t claimed_at = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool property = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (property) claimed_at = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (property) break;
    }
    xcb_set_selection_owner(connection, window, clipboard, claimed_at);
    // A round trip: the claim has been made once the owner query answers.
    auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    const bool owned = owner && owner->owner == window;
    std::free(owner);
    if (!owned) return 1;
    std::printf("ready\n");
    // Output to a pipe is buffered in blocks, so without the flush a reader waiting for "ready"
    // would see nothing while this program sits in its loop.
    std::fflush(stdout);

    // Also ends when the connection breaks, as the wait then answers null.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            // Freed here because the break skips the free at the end of the loop.
            std::free(event);
            break;
        }
        if (type == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            // SendEvent always carries 32 bytes; the notify event is shorter.
            union {
                xcb_selection_notify_event_t notify;
                char bytes[32];
            } padded{};
            xcb_selection_notify_event_t& notify = padded.notify;
            notify.response_type = XCB_SELECTION_NOTIFY;
            // Time, selection and target are echoed from the request, so the requestor can match
            // the answer to its question.
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            // None tells the requestor that the conversion was refused; it stays so for a target
            // that is not offered.
            notify.property = XCB_NONE;
            if (request->target == targets_atom) {
                // The list names TARGETS itself too, followed by the targets from the command
                // line. Atoms are 32 bits wide, hence the format of 32.
                std::vector<xcb_atom_t> offered{targets_atom};
                for (const auto& target : targets) offered.push_back(target.atom);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                    XCB_ATOM_ATOM, 32, static_cast<uint32_t>(offered.size()), offered.data());
                notify.property = request->property;
            }
            for (const auto& target : targets) {
                if (target.atom != request->target) continue;
                // The data goes into the requestor's own property before the notify event is sent,
                // since that event tells it to read. The format of 8 passes the file's bytes
                // unchanged, and their number is the length.
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                    target.atom, 8, static_cast<uint32_t>(target.bytes.size()), target.bytes.data());
                notify.property = request->property;
            }
            // With an empty event mask the event goes to the client that created the requestor's
            // window.
            xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, padded.bytes);
            // The loop is about to block again, and an unflushed answer could stay in the buffer
            // while the requestor waits for it.
            xcb_flush(connection);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
