# The application shell: start-up, run and shutdown, and the program itself.
add_library(zarn_shell STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/lib.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stack_thread.cpp
)
target_include_directories(zarn_shell PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zarn_shell PUBLIC zarn_framework Threads::Threads PRIVATE zarn_warnings)
set_property(GLOBAL APPEND PROPERTY ZARN_APP_LIBRARIES zarn_shell)
