# Audio input: the scriptable host for tests and PulseAudio for the program.
# libpulse's declarations only: the library itself is opened when audio is first asked for.
pkg_check_modules(LIBPULSE REQUIRED libpulse)
target_sources(zarn_platform_sim PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_audio_host.cpp)
target_sources(zarn_platform_linux PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/linux/pulse_audio_host.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/pulse_library.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/capture_gap_report.cpp)
target_include_directories(zarn_platform_linux PRIVATE ${LIBPULSE_INCLUDE_DIRS})
