# Audio capture and recording: devices, the capture callback, resampling, preprocessing, the
# recording commands and files, and the microphone permission.
find_package(tg_owt REQUIRED)
# libsndfile's declarations only: the library itself is opened when the first recording is written.
pkg_check_modules(SNDFILE REQUIRED sndfile)

add_library(zarn_audio STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/capture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/devices.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/files.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/input_loss.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/leftover_recordings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/mod.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/resampler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/stall_watch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/voice_processor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/sndfile_library.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio/wav_writer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/voice_preprocessing/mod.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/permissions.cpp)
target_include_directories(zarn_audio PUBLIC ${CMAKE_SOURCE_DIR}/src PRIVATE ${SNDFILE_INCLUDE_DIRS})
target_link_libraries(zarn_audio
  PUBLIC zarn_framework
  PRIVATE zarn_warnings tg_owt::tg_owt PkgConfig::LIBSODIUM)
set_property(GLOBAL APPEND PROPERTY ZARN_APP_LIBRARIES zarn_audio)
# The command table calls the audio bodies; it is declared by a later fragment, so the link is
# made once every fragment of this folder has run.
cmake_language(DEFER CALL target_link_libraries zarn_commands PRIVATE zarn_audio)
