/*
 * Checks the translation between X11 keysyms and virtual-key codes in both directions. One table
 * goes from keysym to code, the other asks for the keysyms of a code and sends each one back, so
 * the two functions have to agree.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/keyboard_hook_backend.hpp"
#include "platform/linux/x11_virtual_keys.hpp"

using namespace platform::linux_backend;

TEST(X11VirtualKeys, KeysymsMapToTheVirtualKeysTheHandlersUse) {
    // Letters of either case give the uppercase character's code, and function keys count up from
    // F1 at 112, so F24 is 112 + 23 = 135. A keysym without a counterpart gives kUnmapped.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {XK_a, 'A'},          {XK_Z, 'Z'},          {XK_0, '0'},           {XK_9, '9'},
        {XK_F1, 112},         {XK_F12, 123},        {XK_F24, 135},         {XK_space, 32},
        {XK_Escape, 27},      {XK_Return, 13},      {XK_Control_L, 162},   {XK_Control_R, 163},
        {XK_Shift_L, 160},    {XK_Shift_R, 161},    {XK_Alt_L, 164},       {XK_ISO_Level3_Shift, 165},
        {XK_Super_L, 91},     {XK_Super_R, 92},     {XK_grave, 192},       {XK_apostrophe, 222},
        {XK_Left, 37},        {XK_Down, 40},        {XK_bracketright, 221}, {XK_slash, 191},
        {XK_dead_acute, platform::vk::kUnmapped},
    };
    for (const auto& [keysym, vk] : cases) {
        SCOPED_TRACE(keysym);
        EXPECT_EQ(virtual_key_of_keysym(keysym), vk);
    }
}

TEST(X11VirtualKeys, EveryKeyTheHookHoldsBackHasItsKeysyms) {
    const std::pair<uint32_t, uint32_t> cases[] = {{27, XK_Escape}, {91, XK_Super_L}, {92, XK_Super_R}, {'K', XK_k}};
    for (const auto& [vk, keysym] : cases) {
        SCOPED_TRACE(vk);
        auto keysyms = keysyms_of_virtual_key(vk);
        // Searched for and not compared, as a code may have several keysyms.
        EXPECT_NE(std::find(keysyms.begin(), keysyms.end(), keysym), keysyms.end());
        for (uint32_t each : keysyms) EXPECT_EQ(virtual_key_of_keysym(each), vk);
    }
}
