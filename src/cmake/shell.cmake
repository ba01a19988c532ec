# The application shell: start-up, run and shutdown, and the program itself.
add_library(zarn_shell STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/lib.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/page_recovery.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/recordings_owner.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stack_thread.cpp
)
target_include_directories(zarn_shell PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zarn_shell
  PUBLIC zarn_framework zarn_framework_services zarn_service_autostart zarn_service_updater zarn_global_shortcut zarn_hotkey zarn_audio zarn_paste
         zarn_windows zarn_commands
         zarn_context Threads::Threads
  PRIVATE zarn_warnings)
set_property(GLOBAL APPEND PROPERTY ZARN_APP_LIBRARIES zarn_shell zarn_secret_keyring)

# The program links every area's library, so it is declared once all fragments have run.
# The end-to-end tests declare a second copy built against their local update feed.
function(zarn_add_program name)
  get_property(app_libraries GLOBAL PROPERTY ZARN_APP_LIBRARIES)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/src/main.cpp)
  target_link_libraries(${name} PRIVATE ${app_libraries} zarn_framework_qt zarn_platform_linux zarn_warnings)
  target_compile_definitions(${name} PRIVATE ZARN_DEV_SERVER=$<BOOL:${ZARN_DEV_SERVER}>)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}/src CALL zarn_add_program zarn-voice)
