#include "xinput_keyboard_hook.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "framework/log.hpp"
#include "framework/x11/xcb_support.hpp"
#include "framework/services/global_shortcut/x11_keyboard_map.hpp"
#include "x11_virtual_keys.hpp"

namespace platform::linux_backend {

namespace {

constexpr const char* kLogTarget = "app_lib::keyboard_hook";

template <class T>
using Reply = framework::x11::XcbReply<T>;

class XInputKeyboardHook : public KeyboardHookBackend {
public:
    explicit XInputKeyboardHook(XInputKeyboardHookOptions options)
        : options_(options), stop_fd_(eventfd(0, EFD_CLOEXEC)) {}

    ~XInputKeyboardHook() override {
        if (stop_fd_ >= 0) close(stop_fd_);
    }

    void run(const InstallReport& report, const KeySink& sink) override {
        // Two connections: the server stops sending a client its raw key events while that
        // client holds an active grab, so the one that listens never grabs.
        xcb_connection_t* listener = xcb_connect(nullptr, nullptr);
        xcb_connection_t* grabber = xcb_connect(nullptr, nullptr);
        auto installed = install(listener, grabber);
        if (!installed) {
            xcb_disconnect(grabber);
            xcb_disconnect(listener);
            report(installed);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            grabber_ = grabber;
            log_refused(apply_grabs());
        }
        report({});
        serve(listener, grabber, sink);
        {
            std::lock_guard lock(mutex_);
            grabber_ = nullptr;
            grabbed_.clear();
        }
        // Closing the connection also ends any grab it still held.
        xcb_disconnect(grabber);
        xcb_disconnect(listener);
    }

    void stop() override {
        uint64_t one = 1;
        (void)!write(stop_fd_, &one, sizeof one);
    }

    std::set<uint32_t> set_swallowed_keys(std::set<uint32_t> vk_codes) override {
        std::lock_guard lock(mutex_);
        wanted_ = std::move(vk_codes);
        if (!grabber_) return {};
        std::set<uint32_t> refused = apply_grabs();
        log_refused(refused);
        return refused;
    }

private:
    framework::Result<void> install(xcb_connection_t* connection, xcb_connection_t* grabber) {
        if (stop_fd_ < 0) return framework::make_error("cannot create the hook's wake-up handle");
        if (xcb_connection_has_error(connection) || xcb_connection_has_error(grabber)) {
            return framework::make_error("cannot open the X display");
        }
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
        if (!extension || !extension->present) return framework::make_error("the X server has no XInput extension");
        xinput_opcode_ = extension->major_opcode;
        Reply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
        if (!version || version->major_version < 2) return framework::make_error("the X server lacks XInput 2");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

        struct Mask {
            xcb_input_event_mask_t head;
            uint32_t bits;
        };
        std::array<Mask, 2> masks = {{
            {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
             XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE},
            {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY},
        }};
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_input_xi_select_events_checked(connection, root_, masks.size(), &masks[0].head));
        if (error) {
            std::free(error);
            return framework::make_error("the X server refused the raw key events");
        }
        xtest_atom_ = framework::x11::intern_atom(connection, "XTEST Device");
        xtest_devices_ = find_xtest_devices(connection);
        auto map = framework::x11::KeyboardMap::load(connection);
        if (!map) return map.error();
        map_ = std::move(*map);
        return {};
    }

    // The slave keyboards whose "XTEST Device" property is 1: what they send was synthesised.
    std::set<uint16_t> find_xtest_devices(xcb_connection_t* connection) const {
        std::set<uint16_t> devices;
        Reply<xcb_input_xi_query_device_reply_t> reply(
            xcb_input_xi_query_device_reply(connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL),
                                            nullptr));
        if (!reply || xtest_atom_ == XCB_ATOM_NONE) return devices;
        for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem; xcb_input_xi_device_info_next(&it)) {
            if (it.data->type != XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD) continue;
            Reply<xcb_input_xi_get_property_reply_t> property(
                xcb_input_xi_get_property_reply(
                    connection,
                    xcb_input_xi_get_property(connection, it.data->deviceid, 0, xtest_atom_, XCB_ATOM_ANY, 0, 1),
                    nullptr));
            if (!property || property->num_items < 1 || property->format != 8) continue;
            auto* value = static_cast<const uint8_t*>(xcb_input_xi_get_property_items(property.get()));
            if (value[0] == 1) devices.insert(it.data->deviceid);
        }
        return devices;
    }

    void serve(xcb_connection_t* listener, xcb_connection_t* grabber, const KeySink& sink) {
        std::array<pollfd, 3> watched = {pollfd{xcb_get_file_descriptor(listener), POLLIN, 0},
                                         pollfd{xcb_get_file_descriptor(grabber), POLLIN, 0},
                                         pollfd{stop_fd_, POLLIN, 0}};
        while (!xcb_connection_has_error(listener) && !xcb_connection_has_error(grabber)) {
            bool handled = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(listener)) {
                handle_raw(listener, event, sink);
                std::free(event);
                handled = true;
            }
            while (xcb_generic_event_t* event = xcb_poll_for_event(grabber)) {
                handle_grabbed(listener, grabber, event, sink);
                std::free(event);
                handled = true;
            }
            // Deciding a grabbed press may have queued more raw events: read them before waiting.
            if (handled) continue;
            if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) break;
            if (watched[2].revents & POLLIN) break;
        }
    }

    // A press of a held-back key activated our passive grab and froze the keyboard. The sink has
    // answered for that press on the raw side: swallow it, or replay it to the focused program.
    // Either way the keyboard is let go at once, so keys typed while this one is held reach
    // the focused program and its release is seen by the listener.
    void handle_grabbed(xcb_connection_t* listener, xcb_connection_t* grabber, xcb_generic_event_t* event,
                        const KeySink& sink) {
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return;
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        catch_up(listener, sink);
        // Ending the grab thaws the keyboard with the grab already gone, so keys typed while the
        // press waited go to the focused program, not to us. A replay ends it as well.
        if (press_swallowed_[press->detail]) {
            xcb_ungrab_keyboard(grabber, XCB_CURRENT_TIME);
        } else {
            xcb_allow_events(grabber, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
        }
        xcb_flush(grabber);
    }

    // The server sends the raw event of a press before the press itself activates a grab, so
    // after one round trip on the listener every raw event up to the grabbed press is here. An
    // auto-repeated press has no raw event of its own and keeps the answer of its key's press.
    void catch_up(xcb_connection_t* listener, const KeySink& sink) {
        std::free(xcb_get_input_focus_reply(listener, xcb_get_input_focus(listener), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(listener)) {
            handle_raw(listener, event, sink);
            std::free(event);
        }
    }

    void handle_raw(xcb_connection_t* listener, xcb_generic_event_t* event, const KeySink& sink) {
        uint8_t type = event->response_type & 0x7F;
        if (type == XCB_MAPPING_NOTIFY) {
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            if (mapping->request == XCB_MAPPING_POINTER) return;
            std::lock_guard lock(mutex_);
            if (auto map = framework::x11::KeyboardMap::load(listener)) {
                map_ = std::move(*map);
                log_refused(apply_grabs(true));
            }
            return;
        }
        if (type != XCB_GE_GENERIC) return;
        auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension != xinput_opcode_) return;
        if (generic->event_type == XCB_INPUT_HIERARCHY) {
            xtest_devices_ = find_xtest_devices(listener);
            return;
        }
        if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE) return;
        auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
        auto keycode = static_cast<xcb_keycode_t>(raw->detail);
        KeyEvent key;
        {
            std::lock_guard lock(mutex_);
            key.vk_code = virtual_key_of_keysym(map_.keysym_of(keycode));
        }
        // X keycodes are the kernel's codes plus 8.
        key.scan_code = raw->detail >= 8 ? raw->detail - 8 : raw->detail;
        key.is_down = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
        key.injected = xtest_devices_.contains(raw->sourceid) && !options_.test_only_count_xtest_as_physical;
        bool swallow = sink(key);
        if (key.is_down) press_swallowed_[keycode] = swallow;
    }

    // Grabs every wanted key on the root window and lets go of the others; with mutex_ held.
    // A wanted key is grabbed bare, once for each state of the lock modifiers, in synchronous
    // mode so that each press waits for the sink's answer. Other modifier combinations stay
    // free for other programs (a window manager's Alt+Escape). Answers the wanted keys that
    // another program already holds bare: those cannot be held back.
    std::set<uint32_t> apply_grabs(bool keyboard_changed = false) {
        std::map<xcb_keycode_t, uint32_t> keycodes;
        for (uint32_t vk_code : wanted_) {
            for (uint32_t keysym : keysyms_of_virtual_key(vk_code)) {
                for (xcb_keycode_t keycode : map_.keycodes_for(keysym)) keycodes.emplace(keycode, vk_code);
            }
        }
        const std::array<uint16_t, 4> lock_states = map_.lock_modifier_states();
        // Checked, so that a key let go is free again before the caller goes on.
        std::vector<xcb_void_cookie_t> released;
        for (xcb_keycode_t keycode : grabbed_) {
            if (keyboard_changed || !keycodes.contains(keycode)) {
                for (uint16_t locks : lock_states) {
                    released.push_back(xcb_ungrab_key_checked(grabber_, keycode, root_, locks));
                }
            }
        }
        for (xcb_void_cookie_t cookie : released) std::free(xcb_request_check(grabber_, cookie));
        std::set<xcb_keycode_t> now_grabbed;
        std::set<uint32_t> refused;
        for (const auto& [keycode, vk_code] : keycodes) {
            if (!keyboard_changed && grabbed_.contains(keycode)) {
                now_grabbed.insert(keycode);
                continue;
            }
            if (grab_key(keycode, lock_states)) {
                now_grabbed.insert(keycode);
            } else {
                refused.insert(vk_code);
            }
        }
        grabbed_ = std::move(now_grabbed);
        xcb_flush(grabber_);
        return refused;
    }

    // One grab per lock state; the bare key must be ours, a lock state another program holds
    // is left to it. With mutex_ held.
    bool grab_key(xcb_keycode_t keycode, const std::array<uint16_t, 4>& lock_states) {
        std::array<xcb_void_cookie_t, 4> cookies{};
        for (std::size_t i = 0; i < lock_states.size(); ++i) {
            cookies[i] = xcb_grab_key_checked(grabber_, 0, root_, lock_states[i], keycode, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_SYNC);
        }
        std::array<bool, 4> taken{};
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            xcb_generic_error_t* error = xcb_request_check(grabber_, cookies[i]);
            taken[i] = error == nullptr;
            std::free(error);
        }
        if (taken[0]) return true;
        for (std::size_t i = 1; i < lock_states.size(); ++i) {
            if (taken[i]) std::free(xcb_request_check(grabber_, xcb_ungrab_key_checked(grabber_, keycode, root_, lock_states[i])));
        }
        return false;
    }

    void log_refused(const std::set<uint32_t>& refused) const {
        for (uint32_t vk_code : refused) {
            framework::log::warn(kLogTarget, "Key {} cannot be held back: another program grabs it", vk_code);
        }
    }

    const XInputKeyboardHookOptions options_;
    const int stop_fd_;
    uint8_t xinput_opcode_ = 0;
    xcb_window_t root_ = 0;
    xcb_atom_t xtest_atom_ = XCB_ATOM_NONE;
    // Read and written on the hook thread only.
    std::set<uint16_t> xtest_devices_;
    std::array<bool, 256> press_swallowed_{};  // the sink's answer for the last press of each keycode

    std::mutex mutex_;  // everything below; never held while the handlers run
    xcb_connection_t* grabber_ = nullptr;
    framework::x11::KeyboardMap map_;
    std::set<uint32_t> wanted_;
    std::set<xcb_keycode_t> grabbed_;
};

}  // namespace

std::shared_ptr<KeyboardHookBackend> make_xinput_keyboard_hook(XInputKeyboardHookOptions options) {
    return std::make_shared<XInputKeyboardHook>(options);
}

}  // namespace platform::linux_backend
