# Paste at the cursor and the text context (clipboard/, surrounding_text, browser_url), and the
# clipboard service they use: its interface and service without Qt (unit tests pair them with
# the simulated clipboard) and its X11 implementation through Qt and xcb.
pkg_check_modules(PASTE_XCB REQUIRED IMPORTED_TARGET xcb)

add_library(zarn_clipboard_service STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/framework/services/clipboard/clipboard_service.cpp)
target_link_libraries(zarn_clipboard_service PUBLIC zarn_framework PRIVATE zarn_warnings)

add_library(zarn_clipboard_x11 STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/framework/services/clipboard/x11_clipboard.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/framework/services/clipboard/x11_clipboard_targets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/framework/services/clipboard/x11_selection_offer.cpp)
target_link_libraries(zarn_clipboard_x11 PUBLIC zarn_clipboard_service PRIVATE Qt6::Gui PkgConfig::PASTE_XCB zarn_warnings)
# The framework's own emit() must not meet Qt's keyword macros.
target_compile_definitions(zarn_clipboard_x11 PRIVATE QT_NO_KEYWORDS)

add_library(zarn_paste STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/clipboard/clipboard_snapshot.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/clipboard/delivery_decision.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/clipboard/foreground_window.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/clipboard/paste.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/clipboard/user_keys_wait.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/focused_element_read.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/surrounding_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/browser_url.cpp)
target_link_libraries(zarn_paste PUBLIC zarn_framework zarn_clipboard_service zarn_global_shortcut PRIVATE zarn_warnings)

set_property(GLOBAL APPEND PROPERTY ZARN_APP_LIBRARIES zarn_paste zarn_clipboard_x11)
