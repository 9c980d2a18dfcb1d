# Run at the end of an install: says what the dynamic linker needs before a program linked to
# the library starts, when the library went where it does not find it by itself. A folder of the
# system's own (/usr/lib and the like) is always searched; a folder named in /etc/ld.so.conf is
# searched once ldconfig has seen the library; any other only through LD_LIBRARY_PATH. A staged
# install (DESTDIR, as packaging does) says nothing: the package's own scripts run ldconfig.
#   INKLESS_LIBDIR: the library's folder, absolute or under CMAKE_INSTALL_PREFIX
#   INKLESS_MULTIARCH: the system's multiarch name (x86_64-linux-gnu), or empty
#   INKLESS_LD_SO_CONF: the linker's configuration, /etc/ld.so.conf unless given
cmake_policy(VERSION 3.25)
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
if(IS_ABSOLUTE "${INKLESS_LIBDIR}")
  set(libdir "${INKLESS_LIBDIR}")
else()
  set(libdir "${CMAKE_INSTALL_PREFIX}/${INKLESS_LIBDIR}")
endif()
string(REGEX REPLACE "/+" "/" libdir "${libdir}")
cmake_path(SET libdir NORMALIZE "${libdir}")
string(REGEX REPLACE "(.)/$" "\\1" libdir "${libdir}")

set(system_dirs /lib /usr/lib)
if(INKLESS_MULTIARCH)
  list(APPEND system_dirs /lib/${INKLESS_MULTIARCH} /usr/lib/${INKLESS_MULTIARCH})
endif()
if(libdir IN_LIST system_dirs)
  return()
endif()

# The folders the linker's configuration names, following its include lines.
set(configured "")
if(NOT INKLESS_LD_SO_CONF)
  set(INKLESS_LD_SO_CONF /etc/ld.so.conf)
endif()
set(pending "${INKLESS_LD_SO_CONF}")
while(pending)
  list(POP_FRONT pending conf)
  if(NOT EXISTS "${conf}" OR IS_DIRECTORY "${conf}")
    continue()
  endif()
  file(STRINGS "${conf}" lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line MATCHES "^include[ \t]+(.+)$")
      file(GLOB included "${CMAKE_MATCH_1}")
      list(SORT included)
      list(APPEND pending ${included})
    elseif(line MATCHES "^/")
      list(APPEND configured "${line}")
    endif()
  endforeach()
endwhile()

if(libdir IN_LIST configured)
  message(NOTICE "inkless: run ldconfig as root now: until it has, programs linked to "
    "libinkless.so.0 in ${libdir} do not start")
else()
  message(NOTICE "inkless: the dynamic linker does not search ${libdir}: run programs linked to "
    "libinkless.so.0 with LD_LIBRARY_PATH=${libdir}, or name the folder in a file of "
    "/etc/ld.so.conf.d/ and run ldconfig as root (the inkless commands find it by themselves)")
endif()
