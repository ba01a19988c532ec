# Foreground window, key injection and the accessibility reader used by the paste and the
# text context: simulated backends, and the real ones on X11 (xcb, X-Resource, XTEST) and AT-SPI.
pkg_check_modules(PASTE_PLATFORM REQUIRED IMPORTED_TARGET xcb xcb-res xcb-xtest glib-2.0)
# libatspi's declarations only: the library itself is opened when another program's text is
# first read.
pkg_check_modules(ATSPI REQUIRED atspi-2)

target_sources(zarn_platform_sim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_desktop.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_clipboard.cpp)

target_sources(zarn_platform_linux PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/xcb_connection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/x11_window_focus.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/xtest_key_injector.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/atspi_accessibility_reader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/atspi_library.cpp)
target_include_directories(zarn_platform_linux PRIVATE ${ATSPI_INCLUDE_DIRS})
target_link_libraries(zarn_platform_linux PRIVATE PkgConfig::PASTE_PLATFORM)
