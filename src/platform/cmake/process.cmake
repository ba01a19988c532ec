target_sources(zarn_platform_sim PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/sim/sim_process_launcher.cpp)
target_sources(zarn_platform_linux PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/linux/spawn_process_launcher.cpp)
