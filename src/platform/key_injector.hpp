#pragma once
// Synthetic key presses, delivered as if typed on the keyboard.
namespace platform {

class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    static constexpr int paste_chord_events = 4;
    // Sends Control down, V down, V up, Control up; answers how many of the four went out.
    virtual int send_paste_chord() = 0;
};

}  // namespace platform
