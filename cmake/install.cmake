# Installation and packaging: `cmake --install` puts the program in bin, its
# manual page in man1 and the demo configuration in share/quaymark/examples;
# `cpack -G DEB` makes a Debian package of exactly the same files.
#
# Included from the top-level CMakeLists.txt once the quaymark target exists.
# Everything installed here belongs to the component "quaymark", and the
# package takes that component alone, so install rules that other parts of
# the build may bring along (test libraries, say) never reach the package.

include(GNUInstallDirs)

set(QUAYMARK_EXAMPLES_DIR "${CMAKE_INSTALL_DATADIR}/quaymark/examples")

install(TARGETS quaymark RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT quaymark)
install(FILES "${PROJECT_SOURCE_DIR}/docs/quaymark.1"
  DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT quaymark)
install(FILES
    "${PROJECT_SOURCE_DIR}/examples/quaymark.cfg"
    "${PROJECT_SOURCE_DIR}/examples/quayclr.cfg"
    "${PROJECT_SOURCE_DIR}/examples/proto.cfg"
  DESTINATION "${QUAYMARK_EXAMPLES_DIR}" COMPONENT quaymark)

# ---- Debian package ----------------------------------------------------------

set(QUAYMARK_PACKAGE_CONTACT "Quaymark maintainers <quaymark@localhost>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quaymark)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${QUAYMARK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen menu of file-transfer protocol programs")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};quaymark;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; CPack puts the summary line before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quaymark keeps a small table of file-transfer protocols (a name, the
directory of the protocol program, and a command-line template for sending
and one for receiving) and runs them from a menu: pick Send or Receive, pick
a protocol, type the file names, and Quaymark fills the port, the speed and
the names into the template and runs it through the shell. The same menu
installs, modifies and deletes protocols. It never opens the serial line
itself. A demo configuration is in /usr/share/quaymark/examples.")
# The protocol programs the demo table and the manual's examples use.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "lrzsz, ckermit")
# Sound through ALSA is loaded at the first tone when the library is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2")

# The run-time libraries come from the binary itself when dpkg-shlibdeps can
# read it; without that tool they are named here, as Debian 12 calls them.
# libstdc++, libgcc and ncursesw are linked into the program unless
# QUAYMARK_STATIC_RUNTIME is off.
find_program(QUAYMARK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUAYMARK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  if(QUAYMARK_STATIC_RUNTIME)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6")
  endif()
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
