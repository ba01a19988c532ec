# The command dispatcher and the shell's own small commands.
add_library(zarn_commands STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/autostart.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/command_args.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/commands.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/external_url.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/page_starts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/runtime_info.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shared_types.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/voice_relay_diagnostics.cpp
)
target_include_directories(zarn_commands PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zarn_commands PUBLIC zarn_framework zarn_service_autostart zarn_hotkey zarn_paste zarn_audio PRIVATE zarn_warnings)
target_compile_definitions(zarn_commands PRIVATE ZARN_VERSION="${PROJECT_VERSION}")
set_property(GLOBAL APPEND PROPERTY ZARN_APP_LIBRARIES zarn_commands)
