# Application context: configuration, window permissions, default icon and the embedded web UI.
set(ZARN_UPDATER_CONFIG ${CMAKE_SOURCE_DIR}/config/updater.json CACHE FILEPATH
    "JSON file with the update endpoints and the update public key")

# The update feed is a deployment setting: a library generated from a configuration file
# (endpoints, public key, optionally the bounds of a download), checked here so that a bad file
# fails the build instead of the first update check. Endpoints are https; plain http is
# accepted only for this machine itself, where the tests run their local feed.
function(zarn_updater_settings_library target config_file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${config_file})
  file(READ ${config_file} updater_json)
  string(JSON endpoint_count ERROR_VARIABLE updater_error LENGTH "${updater_json}" endpoints)
  if(updater_error OR endpoint_count LESS 1)
    message(FATAL_ERROR "${config_file}: \"endpoints\" must be a non-empty list of URL templates")
  endif()
  set(updater_endpoint_literals "")
  math(EXPR last_endpoint "${endpoint_count} - 1")
  foreach(index RANGE ${last_endpoint})
    string(JSON endpoint GET "${updater_json}" endpoints ${index})
    if(NOT endpoint MATCHES "^(https://|http://(127\\.[0-9.]+|localhost|\\[::1\\])[:/])[^\"\\\\ \t\r\n]+$")
      message(FATAL_ERROR "${config_file}: endpoint \"${endpoint}\" is not an https URL template")
    endif()
    foreach(placeholder "{{target}}" "{{arch}}" "{{current_version}}")
      string(FIND "${endpoint}" "${placeholder}" found)
      if(found EQUAL -1)
        message(FATAL_ERROR "${config_file}: endpoint \"${endpoint}\" lacks ${placeholder}")
      endif()
    endforeach()
    string(APPEND updater_endpoint_literals "\"${endpoint}\", ")
  endforeach()
  string(JSON updater_pubkey ERROR_VARIABLE updater_error GET "${updater_json}" pubkey)
  if(updater_error OR NOT updater_pubkey MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "${config_file}: \"pubkey\" must be the Base64 text of a minisign public-key file")
  endif()
  # Optional bounds of one download, each a whole number above 0 (the service's defaults
  # otherwise): "download": {"longestSeconds", "judgedAfterSeconds", "slowestAverageBytesPerSecond"}.
  set(updater_download_fields "")
  foreach(bound "longestSeconds;longest;std::chrono::seconds" "judgedAfterSeconds;judged_after;std::chrono::seconds"
                "slowestAverageBytesPerSecond;slowest_average;uint64_t")
    list(GET bound 0 key)
    list(GET bound 1 field)
    list(GET bound 2 type)
    string(JSON value ERROR_VARIABLE missing GET "${updater_json}" download ${key})
    if(missing)
      continue()
    endif()
    if(NOT value MATCHES "^[1-9][0-9]*$")
      message(FATAL_ERROR "${config_file}: \"download\".\"${key}\" must be a whole number above 0")
    endif()
    string(APPEND updater_download_fields ".${field} = ${type}{${value}}, ")
  endforeach()
  set(ZARN_UPDATER_CONFIG ${config_file})
  configure_file(${CMAKE_SOURCE_DIR}/src/context/updater_settings.cpp.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}/updater_settings.cpp @ONLY)
  add_library(${target} STATIC ${CMAKE_CURRENT_BINARY_DIR}/${target}/updater_settings.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC zarn_framework PRIVATE zarn_warnings)
endfunction()

zarn_updater_settings_library(zarn_updater_settings ${ZARN_UPDATER_CONFIG})

# The product mark on its own: the build draws the web UI's logo with it before the asset table
# (which the context holds) exists.
add_library(zarn_product_mark STATIC ${CMAKE_CURRENT_SOURCE_DIR}/context/default_window_icon.cpp)
target_include_directories(zarn_product_mark PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(zarn_product_mark PUBLIC zarn_framework PRIVATE zarn_warnings)

add_library(zarn_context STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/context/application_context.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/context/web_asset_set.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/context/window_permissions.cpp)
target_include_directories(zarn_context PUBLIC ${CMAKE_SOURCE_DIR}/src)
# A program built against another feed (the end-to-end test's local one) names that feed's
# settings library in its ZARN_UPDATER_SETTINGS property; every other program gets the
# configured feed.
target_link_libraries(zarn_context
  PUBLIC zarn_framework zarn_product_mark zarn_web_assets
         $<IF:$<BOOL:$<TARGET_PROPERTY:ZARN_UPDATER_SETTINGS>>,$<TARGET_PROPERTY:ZARN_UPDATER_SETTINGS>,zarn_updater_settings>
  PRIVATE PkgConfig::BROTLI zarn_warnings)
set_property(GLOBAL APPEND PROPERTY ZARN_APP_LIBRARIES zarn_context)
