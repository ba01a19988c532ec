#pragma once
// The two tray pictures, 44 x 44 RGBA PNG, drawn at build time by draw_tray_icons.cpp:
// the microphone mark in black (idle) and in orange-red (recording or transcribing).
#include <cstdint>
#include <span>

namespace app_lib::tray {

std::span<const uint8_t> idle_tray_icon_png();
std::span<const uint8_t> busy_tray_icon_png();

}  // namespace app_lib::tray
