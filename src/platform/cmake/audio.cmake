# Audio input: the scriptable host for tests and PulseAudio for the program.
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
target_sources(zarn_platform_sim PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_audio_host.cpp)
target_sources(zarn_platform_linux PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/linux/pulse_audio_host.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/capture_gap_report.cpp)
target_link_libraries(zarn_platform_linux PRIVATE PkgConfig::LIBPULSE)
