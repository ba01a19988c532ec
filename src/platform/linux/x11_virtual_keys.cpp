/*
 * Translates between X keysyms and virtual-key codes in both directions. Letters, digits and
 * function keys form unbroken runs and are converted by arithmetic; the other keys come from one
 * table that both functions scan. Several keysyms may share a code, so one direction gives a
 * single code and the other a list.
 */
#include "x11_virtual_keys.hpp"

#include <X11/keysym.h>

#include <array>

#include "platform/keyboard_hook_backend.hpp"

namespace platform::linux_backend {

namespace {

struct Pair {
    uint32_t keysym;
    uint32_t vk_code;
};

// Keys outside the letter, digit and function-key runs. AltGr (ISO_Level3_Shift) is the right
// Alt key of most layouts.
constexpr std::array<Pair, 63> kTable = {{
    {XK_BackSpace, 8},     {XK_Tab, 9},           {XK_ISO_Left_Tab, 9},   {XK_Return, 13},
    {XK_KP_Enter, 13},     {XK_Pause, 19},        {XK_Caps_Lock, 20},     {XK_Escape, 27},
    {XK_space, 32},        {XK_Prior, 33},        {XK_Next, 34},          {XK_End, 35},
    {XK_Home, 36},         {XK_Left, 37},         {XK_Up, 38},            {XK_Right, 39},
    {XK_Down, 40},         {XK_Print, 44},        {XK_Insert, 45},        {XK_Delete, 46},
    {XK_Super_L, 91},      {XK_Super_R, 92},      {XK_Menu, 93},          {XK_KP_0, 96},
    {XK_KP_1, 97},         {XK_KP_2, 98},         {XK_KP_3, 99},          {XK_KP_4, 100},
    {XK_KP_5, 101},        {XK_KP_6, 102},        {XK_KP_7, 103},         {XK_KP_8, 104},
    {XK_KP_9, 105},        {XK_KP_Multiply, 106}, {XK_KP_Add, 107},       {XK_KP_Subtract, 109},
    {XK_KP_Decimal, 110},  {XK_KP_Divide, 111},   {XK_Num_Lock, 144},     {XK_Scroll_Lock, 145},
    {XK_Shift_L, 160},     {XK_Shift_R, 161},     {XK_Control_L, 162},    {XK_Control_R, 163},
    {XK_Alt_L, 164},       {XK_Meta_L, 164},      {XK_Alt_R, 165},        {XK_ISO_Level3_Shift, 165},
    {XK_Meta_R, 165},      {XK_semicolon, 186},   {XK_equal, 187},        {XK_comma, 188},
    {XK_minus, 189},       {XK_period, 190},      {XK_slash, 191},        {XK_grave, 192},
    {XK_bracketleft, 219}, {XK_backslash, 220},   {XK_bracketright, 221}, {XK_apostrophe, 222},
    {XK_KP_Home, 36},      {XK_KP_End, 35},       {XK_KP_Delete, 46},
}};

}  // namespace

// Each keysym has at most one code, so the first match ends the search.
uint32_t virtual_key_of_keysym(uint32_t keysym) {
    // Lowercase letters are folded onto the uppercase codes: XK_b is one past XK_a and gives 'A' +
    // 1 = 66, the same as XK_B.
    if (keysym >= XK_a && keysym <= XK_z) return 'A' + (keysym - XK_a);
    // Keysyms of uppercase letters and digits equal their ASCII values, which are also their
    // virtual-key codes, so they pass through unchanged.
    if (keysym >= XK_A && keysym <= XK_Z) return keysym;
    if (keysym >= XK_0 && keysym <= XK_9) return keysym;
    // F1 to F24 map to 112 to 135; XK_F5 gives 112 + 4 = 116.
    if (keysym >= XK_F1 && keysym <= XK_F24) return 112 + (keysym - XK_F1);
    for (const Pair& pair : kTable) {
        if (pair.keysym == keysym) return pair.vk_code;
    }
    return vk::kUnmapped;
}

std::vector<uint32_t> keysyms_of_virtual_key(uint32_t vk_code) {
    std::vector<uint32_t> keysyms;
    // The lowercase keysym stands for the letter; the uppercase one is not listed, though the
    // other direction accepts it.
    if (vk_code >= 'A' && vk_code <= 'Z') keysyms.push_back(XK_a + (vk_code - 'A'));
    if (vk_code >= '0' && vk_code <= '9') keysyms.push_back(vk_code);
    // The upper bound is F24: 112 + 23 = 135. This range must stay in step with the one in
    // virtual_key_of_keysym.
    if (vk_code >= 112 && vk_code <= 135) keysyms.push_back(XK_F1 + (vk_code - 112));
    // The scan goes on after a match, since a code can have several keysyms: 13 gives Return and
    // the keypad Enter, 165 gives the right Alt, AltGr and the right Meta. A code found nowhere
    // leaves the list empty.
    for (const Pair& pair : kTable) {
        if (pair.vk_code == vk_code) keysyms.push_back(pair.keysym);
    }
    return keysyms;
}

}  // namespace platform::linux_backend
