#pragma once
// Synthetic key presses, delivered as if typed on the keyboard.
namespace platform {

class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    static constexpr int paste_chord_events = 4;
    // Sends Control down, V down, V up, Control up; answers how many of the four went out.
    virtual int send_paste_chord() = 0;
    // Whether the user holds a modifier key other than Control (Shift, Alt, Super, AltGr): the
    // program in front would take the paste's keys with it as another chord than Control+V.
    // Control itself leaves the chord a Control+V.
    virtual bool other_modifier_down() = 0;
};

}  // namespace platform
