#include "xinput_keyboard_hook.hpp"

#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "framework/log.hpp"
#include "framework/x11/xcb_support.hpp"
#include "framework/services/global_shortcut/x11_event_loop.hpp"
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
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        auto installed = install(connection);
        if (!installed) {
            xcb_disconnect(connection);
            report(installed);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            connection_ = connection;
            apply_grabs();
        }
        report({});
        framework::x11::serve_events(connection, stop_fd_, [&](xcb_generic_event_t* event) { handle(event, sink); });
        {
            std::lock_guard lock(mutex_);
            connection_ = nullptr;
            grabbed_.clear();
        }
        xcb_disconnect(connection);
    }

    void stop() override {
        uint64_t one = 1;
        (void)!write(stop_fd_, &one, sizeof one);
    }

    void set_swallowed_keys(std::set<uint32_t> vk_codes) override {
        std::lock_guard lock(mutex_);
        wanted_ = std::move(vk_codes);
        if (connection_) apply_grabs();
    }

private:
    framework::Result<void> install(xcb_connection_t* connection) {
        if (stop_fd_ < 0) return framework::make_error("cannot create the hook's wake-up handle");
        if (xcb_connection_has_error(connection)) return framework::make_error("cannot open the X display");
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

    void handle(xcb_generic_event_t* event, const KeySink& sink) {
        uint8_t type = event->response_type & 0x7F;
        if (type == XCB_MAPPING_NOTIFY) {
            auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
            if (mapping->request == XCB_MAPPING_POINTER) return;
            std::lock_guard lock(mutex_);
            if (auto map = framework::x11::KeyboardMap::load(connection_)) {
                map_ = std::move(*map);
                apply_grabs(true);
            }
            return;
        }
        if (type != XCB_GE_GENERIC) return;
        auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (generic->extension != xinput_opcode_) return;
        if (generic->event_type == XCB_INPUT_HIERARCHY) {
            xtest_devices_ = find_xtest_devices(connection_);
            return;
        }
        if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE) return;
        auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
        KeyEvent key;
        {
            std::lock_guard lock(mutex_);
            key.vk_code = virtual_key_of_keysym(map_.keysym_of(static_cast<xcb_keycode_t>(raw->detail)));
        }
        // X keycodes are the kernel's codes plus 8.
        key.scan_code = raw->detail >= 8 ? raw->detail - 8 : raw->detail;
        key.is_down = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
        key.injected = xtest_devices_.contains(raw->sourceid) && !options_.test_only_count_xtest_as_physical;
        // The grabs decide what other programs see; the handlers' answer agrees with them.
        (void)sink(key);
    }

    // Grabs every wanted key on the root window and lets go of the others; with mutex_ held.
    void apply_grabs(bool keyboard_changed = false) {
        std::set<xcb_keycode_t> keycodes;
        for (uint32_t vk_code : wanted_) {
            for (uint32_t keysym : keysyms_of_virtual_key(vk_code)) {
                for (xcb_keycode_t keycode : map_.keycodes_for(keysym)) keycodes.insert(keycode);
            }
        }
        // Checked, so that a key let go is free again before the caller goes on.
        std::vector<xcb_void_cookie_t> released;
        for (xcb_keycode_t keycode : grabbed_) {
            if (keyboard_changed || !keycodes.contains(keycode)) {
                released.push_back(xcb_ungrab_key_checked(connection_, keycode, root_, XCB_MOD_MASK_ANY));
            }
        }
        for (xcb_void_cookie_t cookie : released) std::free(xcb_request_check(connection_, cookie));
        std::set<xcb_keycode_t> now_grabbed;
        for (xcb_keycode_t keycode : keycodes) {
            if (!keyboard_changed && grabbed_.contains(keycode)) {
                now_grabbed.insert(keycode);
                continue;
            }
            xcb_generic_error_t* error = xcb_request_check(
                connection_, xcb_grab_key_checked(connection_, 0, root_, XCB_MOD_MASK_ANY, keycode, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC));
            if (error) {
                framework::log::warn(kLogTarget, "Key {} cannot be held back: another program grabs it", keycode);
                std::free(error);
                continue;
            }
            now_grabbed.insert(keycode);
        }
        grabbed_ = std::move(now_grabbed);
        xcb_flush(connection_);
    }

    const XInputKeyboardHookOptions options_;
    const int stop_fd_;
    uint8_t xinput_opcode_ = 0;
    xcb_window_t root_ = 0;
    xcb_atom_t xtest_atom_ = XCB_ATOM_NONE;
    std::set<uint16_t> xtest_devices_;  // read and written on the hook thread only

    std::mutex mutex_;  // everything below; never held while the handlers run
    xcb_connection_t* connection_ = nullptr;
    framework::x11::KeyboardMap map_;
    std::set<uint32_t> wanted_;
    std::set<xcb_keycode_t> grabbed_;
};

}  // namespace

std::shared_ptr<KeyboardHookBackend> make_xinput_keyboard_hook(XInputKeyboardHookOptions options) {
    return std::make_shared<XInputKeyboardHook>(options);
}

}  // namespace platform::linux_backend
