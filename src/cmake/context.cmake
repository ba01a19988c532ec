# Application context: configuration, window permissions, default icon and the embedded web UI.
set(ZARN_UPDATER_CONFIG ${CMAKE_SOURCE_DIR}/config/updater.json CACHE FILEPATH
    "JSON file with the update endpoints and the update public key")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZARN_UPDATER_CONFIG})

# The update feed is a deployment setting: read it from the configuration file and check it
# here, so a bad file fails the build instead of the first update check.
file(READ ${ZARN_UPDATER_CONFIG} updater_json)
string(JSON endpoint_count ERROR_VARIABLE updater_error LENGTH "${updater_json}" endpoints)
if(updater_error OR endpoint_count LESS 1)
  message(FATAL_ERROR "${ZARN_UPDATER_CONFIG}: \"endpoints\" must be a non-empty list of URL templates")
endif()
set(updater_endpoint_literals "")
math(EXPR last_endpoint "${endpoint_count} - 1")
foreach(index RANGE ${last_endpoint})
  string(JSON endpoint GET "${updater_json}" endpoints ${index})
  if(NOT endpoint MATCHES "^https://[^\"\\\\ \t\r\n]+$")
    message(FATAL_ERROR "${ZARN_UPDATER_CONFIG}: endpoint \"${endpoint}\" is not an https URL template")
  endif()
  foreach(placeholder "{{target}}" "{{arch}}" "{{current_version}}")
    string(FIND "${endpoint}" "${placeholder}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${ZARN_UPDATER_CONFIG}: endpoint \"${endpoint}\" lacks ${placeholder}")
    endif()
  endforeach()
  string(APPEND updater_endpoint_literals "\"${endpoint}\", ")
endforeach()
string(JSON updater_pubkey ERROR_VARIABLE updater_error GET "${updater_json}" pubkey)
if(updater_error OR NOT updater_pubkey MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "${ZARN_UPDATER_CONFIG}: \"pubkey\" must be the Base64 text of a minisign public-key file")
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/context/updater_settings.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/context/updater_settings.cpp @ONLY)

add_library(zarn_context STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/context/application_context.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/context/default_window_icon.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/context/web_asset_set.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/context/window_permissions.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/context/updater_settings.cpp)
target_include_directories(zarn_context PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(zarn_context PUBLIC zarn_framework zarn_web_assets PRIVATE PkgConfig::BROTLI zarn_warnings)
set_property(GLOBAL APPEND PROPERTY ZARN_APP_LIBRARIES zarn_context)
