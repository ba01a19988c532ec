# The system-wide keyboard hook: a scriptable one for unit tests, XInput2 on X11 for real.
target_sources(zarn_platform_sim PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_keyboard_hook.cpp)

pkg_check_modules(ZARN_HOOK_XCB REQUIRED IMPORTED_TARGET xcb xcb-xinput)
target_sources(zarn_platform_linux PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/x11_virtual_keys.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/xinput_keyboard_hook.cpp)
# The keyboard map is shared with the global-shortcut grabber.
target_link_libraries(zarn_platform_linux PUBLIC PkgConfig::ZARN_HOOK_XCB zarn_global_shortcut_x11)
