# The tray and the four small windows (recording overlay, escape-cancel, transcription and
# permission-restart notifications).

# The tray pictures are drawn at build time and compiled in as PNG bytes.
add_executable(zarn_draw_tray_icons ${CMAKE_CURRENT_SOURCE_DIR}/tray_icons/draw_tray_icons.cpp)
target_link_libraries(zarn_draw_tray_icons PRIVATE zarn_warnings)
set(ZARN_TRAY_ICON_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/tray_icons/tray_icon_images.cpp)
add_custom_command(
  OUTPUT ${ZARN_TRAY_ICON_SOURCE}
         ${CMAKE_CURRENT_BINARY_DIR}/tray_icons/tray-idle.png
         ${CMAKE_CURRENT_BINARY_DIR}/tray_icons/tray-busy.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/tray_icons
  COMMAND zarn_draw_tray_icons ${ZARN_TRAY_ICON_SOURCE}
          ${CMAKE_CURRENT_BINARY_DIR}/tray_icons/tray-idle.png
          ${CMAKE_CURRENT_BINARY_DIR}/tray_icons/tray-busy.png
  DEPENDS zarn_draw_tray_icons
  COMMENT "Drawing the tray pictures")

add_library(zarn_windows STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/tray.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/small_windows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/small_windows_placement.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/state_script.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/recording_overlay/windows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/recording_overlay/commands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/escape_cancel_notification.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/transcription_notification.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/permission_restart_notification.cpp
  ${ZARN_TRAY_ICON_SOURCE})
target_include_directories(zarn_windows PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zarn_windows PUBLIC zarn_framework PRIVATE zarn_warnings)
set_property(GLOBAL APPEND PROPERTY ZARN_APP_LIBRARIES zarn_windows)

# The dispatcher calls the bodies of the window and tray commands.
target_link_libraries(zarn_commands PRIVATE zarn_windows)
