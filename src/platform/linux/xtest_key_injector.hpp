#pragma once
// Key presses through the XTEST extension: the server handles them as keyboard input (and
// marks them as coming from its XTEST device, which the keyboard hook ignores).
#include "platform/key_injector.hpp"
#include "xcb_connection.hpp"

namespace platform::linux_backend {

class XTestKeyInjector : public KeyInjector {
public:
    int send_paste_chord() override;
    bool other_modifier_down() override;

private:
    XcbConnection x_;
};

}  // namespace platform::linux_backend
