# The environment the web UI is built in, from the addresses the build was configured with.
# The local-address switch lets a production UI talk to this machine (the account service and
# the default relay of the tests' doubles, or a developer's own); a build against a real service
# must not carry it, or a shipped UI would keep the loopback default relay.

# Whether the host of `url` names this machine, by the rule of ui/src/config/localHost.ts:
# localhost and *.localhost, 0.0.0.0, ::, ::1, 127.x.y.z, and ::ffff: followed by 7f00-7fff or
# 0:0 in its first two groups. Written as a URL parser prints a host; other spellings of a
# loopback address count as remote here (the UI then refuses them in a production build).
function(zarn_is_local_address url out_var)
  set(local FALSE)
  if(url MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*)")
    string(REGEX REPLACE "^.*@" "" authority "${CMAKE_MATCH_1}")
    if(authority MATCHES "^\\[([^]]*)\\]")
      set(host "${CMAKE_MATCH_1}")
    else()
      string(REGEX REPLACE ":[^:]*$" "" host "${authority}")
    endif()
    string(TOLOWER "${host}" host)
    string(REGEX REPLACE "\\.+$" "" host "${host}")
    if(host STREQUAL "localhost" OR host MATCHES "\\.localhost$" OR host STREQUAL "0.0.0.0" OR host STREQUAL "::"
       OR host STREQUAL "::1" OR host MATCHES "^127(\\.[0-9][0-9]?[0-9]?)(\\.[0-9][0-9]?[0-9]?)(\\.[0-9][0-9]?[0-9]?)$")
      set(local TRUE)
    elseif(host MATCHES "^::ffff:([0-9a-f][0-9a-f]?[0-9a-f]?[0-9a-f]?):([0-9a-f][0-9a-f]?[0-9a-f]?[0-9a-f]?)$")
      math(EXPR high "0x${CMAKE_MATCH_1}")
      math(EXPR low "0x${CMAKE_MATCH_2}")
      if((high GREATER_EQUAL 32512 AND high LESS_EQUAL 32767) OR (high EQUAL 0 AND low EQUAL 0))
        set(local TRUE)
      endif()
    endif()
  endif()
  set(${out_var} ${local} PARENT_SCOPE)
endfunction()

# The variables the UI build gets: the account-service address and the default relay when they
# were given, and the local-address switch only for an account service on this machine.
function(zarn_ui_build_environment out_var api_base_url voice_relay_url)
  set(environment)
  if(api_base_url)
    list(APPEND environment API_BASE_URL=${api_base_url})
    zarn_is_local_address("${api_base_url}" local)
    if(local)
      list(APPEND environment ZARN_DESKTOP_ALLOW_LOCAL_API_IN_BUILD=1)
    endif()
  endif()
  if(voice_relay_url)
    list(APPEND environment VOICE_RELAY_URL=${voice_relay_url})
  endif()
  set(${out_var} "${environment}" PARENT_SCOPE)
endfunction()
