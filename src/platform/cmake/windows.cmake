# The small windows' native layer: window-manager hints and stacking by native window id.
pkg_check_modules(ZARN_WINDOWS_XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
target_sources(zarn_platform_sim PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_native_window.cpp)
target_sources(zarn_platform_linux PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/linux/xcb_native_window.cpp)
target_link_libraries(zarn_platform_linux PRIVATE PkgConfig::ZARN_WINDOWS_XCB)
