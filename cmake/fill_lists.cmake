# Writes OUT from the template IN, its @KVR_KINDS@ and @KVR_THEMES@ filled
# in from LISTS, the file of lines "kinds NAME..." and "themes NAME..."
# that kelvara-lists writes from the renderer's tables.
#   cmake -DLISTS=... -DIN=... -DOUT=... -P fill_lists.cmake
file(STRINGS "${LISTS}" lines)
foreach(line IN LISTS lines)
  if(line MATCHES "^([a-z]+) (.*)$")
    string(TOUPPER "${CMAKE_MATCH_1}" name)
    set(KVR_${name} "${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT KVR_KINDS OR NOT KVR_THEMES)
  message(FATAL_ERROR "${LISTS}: no list of kinds or of themes")
endif()
configure_file("${IN}" "${OUT}" @ONLY)
