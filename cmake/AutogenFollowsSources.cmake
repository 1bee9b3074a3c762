# AUTOMOC does not notice a Q_OBJECT header that a re-glob adds to a target in an existing build
# folder (the link then fails on a missing vtable): its step depends only on headers it has seen.
# When a target's file list changes, drop the step's timestamp so that it scans again.
function(quenvira_autogen_follows_sources target)
  get_target_property(srcs ${target} SOURCES)
  string(SHA1 hash "${srcs}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.sha1)
  set(old "")
  if(EXISTS ${stamp})
    file(READ ${stamp} old)
  endif()
  if(NOT old STREQUAL hash)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${stamp} "${hash}")
  endif()
endfunction()
