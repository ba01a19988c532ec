# The program once more, built against a local update feed on 127.0.0.1 and a key pair made
# for the tests, so that the update test reaches its feed through the build-time settings
# the way a deployment does. The committed feed settings of the normal program are untouched.
# A download is judged for its pace after 2 seconds instead of a minute, so that the test of a
# trickling feed ends soon.
find_program(MINISIGN_PROGRAM minisign REQUIRED)
find_program(BASE64_PROGRAM base64 REQUIRED)
set(ZARN_E2E_UPDATE_FEED_PORT 47613 CACHE STRING "Port of the end-to-end tests' local update feed")

set(feed_dir ${CMAKE_CURRENT_BINARY_DIR}/update-feed)
if(NOT EXISTS ${feed_dir}/release.pub)
  file(MAKE_DIRECTORY ${feed_dir})
  execute_process(
    COMMAND ${MINISIGN_PROGRAM} -G -W -p ${feed_dir}/release.pub -s ${feed_dir}/release.key
    RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET INPUT_FILE /dev/null)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "minisign could not make the update test's key pair")
  endif()
endif()
execute_process(COMMAND ${BASE64_PROGRAM} -w0 ${feed_dir}/release.pub
                OUTPUT_VARIABLE feed_pubkey OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(feed_check_path "api/v1/updates/check/{{target}}/{{arch}}/{{current_version}}")
file(WRITE ${feed_dir}/updater.json "{
  \"endpoints\": [
    \"http://127.0.0.1:${ZARN_E2E_UPDATE_FEED_PORT}/primary/${feed_check_path}\",
    \"http://127.0.0.1:${ZARN_E2E_UPDATE_FEED_PORT}/fallback/${feed_check_path}\"
  ],
  \"pubkey\": \"${feed_pubkey}\",
  \"download\": {\"judgedAfterSeconds\": 2}
}
")

zarn_updater_settings_library(zarn_updater_settings_e2e ${feed_dir}/updater.json)
zarn_add_program(zarn-voice-update-e2e)
set_target_properties(zarn-voice-update-e2e PROPERTIES ZARN_UPDATER_SETTINGS zarn_updater_settings_e2e)

set(updates_e2e_environment
  "ZARN_UPDATES_PROGRAM=$<TARGET_FILE:zarn-voice-update-e2e>"
  "ZARN_UPDATE_FEED_PORT=${ZARN_E2E_UPDATE_FEED_PORT}"
  "ZARN_UPDATE_SIGNING_KEY=${feed_dir}/release.key"
  "MINISIGN=${MINISIGN_PROGRAM}")
