# The global-shortcut service (a framework service with its X11 grabber) and the application's
# recording triggers, keyboard hook and Escape cancel.
set(global_shortcut_dir ${CMAKE_CURRENT_SOURCE_DIR}/framework/services/global_shortcut)

add_library(zarn_global_shortcut STATIC
  ${global_shortcut_dir}/shortcut.cpp
  ${global_shortcut_dir}/global_shortcut_service.cpp
  ${global_shortcut_dir}/held_shortcut_keys.cpp
  ${global_shortcut_dir}/sim_shortcut_grabber.cpp)
target_link_libraries(zarn_global_shortcut PUBLIC zarn_framework PRIVATE zarn_warnings)

pkg_check_modules(ZARN_SHORTCUT_XCB REQUIRED IMPORTED_TARGET xcb xcb-xkb)
add_library(zarn_global_shortcut_x11 STATIC
  ${global_shortcut_dir}/x11_event_loop.cpp
  ${global_shortcut_dir}/x11_keyboard_map.cpp
  ${global_shortcut_dir}/x11_shortcut_grabber.cpp)
target_link_libraries(zarn_global_shortcut_x11
  PUBLIC zarn_global_shortcut PkgConfig::ZARN_SHORTCUT_XCB
  PRIVATE zarn_warnings)

add_library(zarn_hotkey STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/hotkey/binding_commands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hotkey/trigger_suspension.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hotkey/hook_triggers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hotkey/hotkey_state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hotkey/shortcut_grammar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hotkey/shortcut_handler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hotkey/trigger.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hotkey/wall_clock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/keyboard_hook.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/escape_cancel.cpp)
target_link_libraries(zarn_hotkey PUBLIC zarn_framework zarn_global_shortcut PRIVATE zarn_warnings)

set_property(GLOBAL APPEND PROPERTY ZARN_APP_LIBRARIES zarn_hotkey zarn_global_shortcut_x11)
