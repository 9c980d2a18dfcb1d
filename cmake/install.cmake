# Installation: the commands, the virtual printer, the shared library with its header, a CMake
# package and a pkg-config file, the man page, bash completion and the udev example; and a
# Debian package of all of it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The programs find the library beside them, wherever the tree is installed; in a folder the
# linker searches by itself (/usr/lib/x86_64-linux-gnu, the Debian package's), they need no
# RUNPATH, and a package must not carry one.
set(inkless_system_libdirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES}
  ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST inkless_system_libdirs)
  set(INKLESS_INSTALL_RPATH "")
else()
  set(INKLESS_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
set_target_properties(inkless-cli inkless-label inkless-virtual-printer PROPERTIES
  INSTALL_RPATH "${INKLESS_INSTALL_RPATH}")

install(TARGETS inkless EXPORT inklessTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS inkless-cli inkless-label inkless-virtual-printer
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(INKLESS_BUILD_PRINTER_APP)
  # The application's own PAPPL is linked into it.
  set_target_properties(inkless-printer-app PROPERTIES INSTALL_RPATH "${INKLESS_INSTALL_RPATH}")
  install(TARGETS inkless-printer-app RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # CUPS looks for filters under its ServerBin (lib/cups, not the multiarch library folder) and
  # for conversion rules in its data folder.
  install(TARGETS inkless-rastertourf RUNTIME DESTINATION lib/cups/filter)
  install(FILES printer-app/cups/inkless.convs DESTINATION ${CMAKE_INSTALL_DATADIR}/cups/mime)
endif()
install(FILES include/inkless/inkless.hpp ${PROJECT_BINARY_DIR}/include/inkless/version.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/inkless)

install(EXPORT inklessTargets NAMESPACE inkless::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/inkless)
# A static library leaves its dependencies to the program that links it.
if(INKLESS_LIBRARY_TYPE STREQUAL STATIC)
  set(INKLESS_STATIC ON)
  set(INKLESS_PC_PRIVATE "Requires.private: vips libudev bluez gio-2.0 spdlog pangocairo zxing\nLibs.private: -lzint")
else()
  set(INKLESS_STATIC OFF)
  set(INKLESS_PC_PRIVATE "")
endif()
configure_package_config_file(cmake/inklessConfig.cmake.in
  ${PROJECT_BINARY_DIR}/inklessConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/inkless)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/inklessConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/inklessConfig.cmake
  ${PROJECT_BINARY_DIR}/inklessConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/inkless)

# The .pc file finds its prefix from where it lies, so a staged or moved install works too.
file(RELATIVE_PATH INKLESS_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(cmake/inkless.pc.in ${PROJECT_BINARY_DIR}/inkless.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/inkless.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(pages inkless inkless-label inkless-virtual-printer)
if(INKLESS_BUILD_PRINTER_APP)
  list(APPEND pages inkless-printer-app)
endif()
foreach(page IN LISTS pages)
  configure_file(doc/${page}.1 ${PROJECT_BINARY_DIR}/${page}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES contrib/bash-completion/inkless contrib/bash-completion/inkless-label
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# gLabels 3 reads the templates of its own data folder (the Debian package's /usr/share), and a
# user's own in ~/.glabels.
install(FILES ${PROJECT_BINARY_DIR}/niimbot-templates.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/libglabels-3.0/templates)
install(FILES contrib/udev/70-niimbot.rules README.md examples/printer-status.cpp
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The unit names the printer application where the install puts it: the prefix is known only
# then (the Debian package installs under /usr).
if(INKLESS_BUILD_PRINTER_APP)
install(CODE "
  file(READ \"${PROJECT_SOURCE_DIR}/contrib/systemd/inkless-printer-app.service\" unit)
  string(REPLACE \"/usr/bin/inkless-printer-app\"
    \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/inkless-printer-app\" unit \"\${unit}\")
  file(WRITE
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/inkless-printer-app.service\"
    \"\${unit}\")
")
endif()

# Last: whether programs linked to the library will find it where it went.
install(CODE "set(INKLESS_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(INKLESS_MULTIARCH \"${CMAKE_LIBRARY_ARCHITECTURE}\")")
install(SCRIPT cmake/linker-hint.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME inkless)
set(CPACK_PACKAGE_VENDOR "inkless")
set(CPACK_PACKAGE_CONTACT "inkless maintainers <maintainers@inkless.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Fonts for the world's scripts, so that a label's text in any of them prints rather than being
# refused for a missing glyph; a monochrome emoji font, as a 1-bit printhead shows no colour.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-noto-cjk, fonts-symbola")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's long description, in lines as Debian's tools show them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "inkless prints images and composed labels (text, QR codes and barcodes read"
  "back before printing, pictures) on Niimbot b1, b18, b21, d11 and d110 printers"
  "over USB or Bluetooth: the command inkless, the label maker inkless-label, the"
  "IPP Everywhere printer application inkless-printer-app with its CUPS filter,"
  "the virtual printer inkless-virtual-printer for trying them without a printer,"
  "and the C++ library libinkless with its header, CMake package and pkg-config"
  "file.")
# As Debian installs things: stripped programs, gzipped man pages, the copyright and changelog
# in the package's doc folder, and the linker's cache brought up to date once the library is in
# place or gone: by CPack's own postinst and postrm, which run ldconfig, and by libc-bin's
# ldconfig trigger, which Debian's policy asks of a package with a shared library.
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-staging.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/contrib/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INKLESS_COPYRIGHT ${PROJECT_SOURCE_DIR}/contrib/debian/copyright)
include(CPack)
