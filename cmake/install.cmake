# Installation and packaging: `cmake --install` puts the program in bin, its
# manual page in man1, the demo configuration in share/quaymark/examples and
# the package's copyright and changelog in share/doc/quaymark; `cpack -G DEB`
# makes a Debian package of exactly the same files.
#
# The manual page names the directory of the demo configuration, so it is
# written from docs/quaymark.1 (which names the package's directory) for the
# prefix it is installed under: at build time for the configured prefix
# (BUILD/docs/quaymark.1, the page the tests check), and again at install
# time, since `cmake --install --prefix` may name another. Debian wants
# manual pages and changelogs compressed; they are installed as gzip -9n
# makes them, in every install.
#
# Included from the top-level CMakeLists.txt once the quaymark target exists
# and its link is set (cmake/link.cmake). Everything installed here belongs
# to the component "quaymark", and the package takes that component alone,
# so install rules that other parts of the build may bring along (test
# libraries, say) never reach the package.

include(GNUInstallDirs)
include("${CMAKE_CURRENT_LIST_DIR}/install_docs.cmake")

set(QUAYMARK_EXAMPLES_DIR "${CMAKE_INSTALL_DATADIR}/quaymark/examples")
set(QUAYMARK_MAN_DIR "${CMAKE_INSTALL_MANDIR}/man1")
# Debian's place for them; GNUInstallDirs' DOCDIR would take the project's capital Q.
set(QUAYMARK_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/quaymark")
# What the install makes is rwxr-xr-x whatever the umask, as in any Debian package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# `directory` under the prefix `prefix`, or as it is when it is absolute.
function(quaymark_under_prefix out directory prefix)
  if(IS_ABSOLUTE "${directory}")
    set(${out} "${directory}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${directory}" PARENT_SCOPE)
  endif()
endfunction()

set(QUAYMARK_DOCS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/install_docs.cmake")
set(QUAYMARK_MAN_TEMPLATE "${PROJECT_SOURCE_DIR}/docs/quaymark.1")
set(QUAYMARK_MAN_PAGE "${PROJECT_BINARY_DIR}/docs/quaymark.1")
set(QUAYMARK_CHANGELOG "${PROJECT_SOURCE_DIR}/packaging/debian/changelog")
set(QUAYMARK_CHANGELOG_GZ "${PROJECT_BINARY_DIR}/packaging/changelog.gz")

quaymark_under_prefix(_quaymark_examples "${QUAYMARK_EXAMPLES_DIR}" "${CMAKE_INSTALL_PREFIX}")
add_custom_command(OUTPUT "${QUAYMARK_MAN_PAGE}"
  COMMAND "${CMAKE_COMMAND}" -DACTION=man-page "-DTEMPLATE=${QUAYMARK_MAN_TEMPLATE}"
          "-DOUTPUT=${QUAYMARK_MAN_PAGE}" "-DEXAMPLES_DIR=${_quaymark_examples}" -P "${QUAYMARK_DOCS_SCRIPT}"
  DEPENDS "${QUAYMARK_MAN_TEMPLATE}" "${QUAYMARK_DOCS_SCRIPT}"
  COMMENT "Writing the manual page for the prefix ${CMAKE_INSTALL_PREFIX}"
  VERBATIM)
add_custom_command(OUTPUT "${QUAYMARK_CHANGELOG_GZ}"
  COMMAND "${CMAKE_COMMAND}" -DACTION=gzip "-DINPUT=${QUAYMARK_CHANGELOG}" "-DOUTPUT=${QUAYMARK_CHANGELOG_GZ}"
          -P "${QUAYMARK_DOCS_SCRIPT}"
  DEPENDS "${QUAYMARK_CHANGELOG}" "${QUAYMARK_DOCS_SCRIPT}"
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(quaymark_docs ALL DEPENDS "${QUAYMARK_MAN_PAGE}" "${QUAYMARK_CHANGELOG_GZ}")

install(TARGETS quaymark RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT quaymark)
install(FILES
    "${PROJECT_SOURCE_DIR}/examples/quaymark.cfg"
    "${PROJECT_SOURCE_DIR}/examples/quayclr.cfg"
    "${PROJECT_SOURCE_DIR}/examples/proto.cfg"
  DESTINATION "${QUAYMARK_EXAMPLES_DIR}" COMPONENT quaymark)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright" "${QUAYMARK_CHANGELOG_GZ}"
  DESTINATION "${QUAYMARK_DOC_DIR}" COMPONENT quaymark)

# The manual page for the prefix of this install, written in a directory of
# the build tree of its own for each destination, so that installs side by
# side (a test's and a package's) do not write each other's page, and
# removed once installed, so that a `sudo cmake --install` leaves nothing
# of root's in the build tree.
quaymark_under_prefix(_quaymark_examples_at_install "${QUAYMARK_EXAMPLES_DIR}" "\${CMAKE_INSTALL_PREFIX}")
quaymark_under_prefix(_quaymark_man_at_install "${QUAYMARK_MAN_DIR}" "\${CMAKE_INSTALL_PREFIX}")
install(CODE "
  include(\"${QUAYMARK_DOCS_SCRIPT}\")
  string(MD5 _quaymark_destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(_quaymark_dir \"${PROJECT_BINARY_DIR}/docs/installing-\${_quaymark_destination}\")
  quaymark_write_man_page(\"${QUAYMARK_MAN_TEMPLATE}\" \"\${_quaymark_dir}/quaymark.1\" \"${_quaymark_examples_at_install}\")
  quaymark_gzip(\"\${_quaymark_dir}/quaymark.1\" \"\${_quaymark_dir}/quaymark.1.gz\")
  file(INSTALL DESTINATION \"${_quaymark_man_at_install}\" TYPE FILE FILES \"\${_quaymark_dir}/quaymark.1.gz\")
  file(REMOVE_RECURSE \"\${_quaymark_dir}\")
" COMPONENT quaymark)

# ---- Debian package ----------------------------------------------------------

# The package's Maintainer field: the project's own name and address, or
# the distributor's, given at configure time with
# -DQUAYMARK_PACKAGE_MAINTAINER="Name <address>".
set(QUAYMARK_PACKAGE_MAINTAINER "Quaymark maintainers <maintainers@quaymark.org>"
  CACHE STRING "Maintainer field of the Debian package: a name and an address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quaymark)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${QUAYMARK_PACKAGE_MAINTAINER}")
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
# libstdc++ and libgcc are in the program unless QUAYMARK_STATIC_CXX_RUNTIME
# is off (cmake/link.cmake; docs/design.md says why). With
# QUAYMARK_STATIC_RUNTIME on, the terminfo library is in it too, which
# Debian does not allow in a package.
if(QUAYMARK_STATIC_RUNTIME)
  message(WARNING "QUAYMARK_STATIC_RUNTIME is on: a Debian package of this build carries its own "
                  "terminfo library, which lintian reports as embedded-library; build packages with it off")
endif()
# Packed relocations need glibc 2.36's loader, which dpkg-shlibdeps does not
# see: the program names the version GLIBC_ABI_DT_RELR but calls nothing of
# it. What cpack finds is added after this.
if(QUAYMARK_HAS_PACKED_RELOCATIONS)
  set(_quaymark_libc "libc6 (>= 2.36)")
else()
  set(_quaymark_libc "libc6")
endif()
find_program(QUAYMARK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUAYMARK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(QUAYMARK_HAS_PACKED_RELOCATIONS)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_quaymark_libc}")
  endif()
elseif(QUAYMARK_STATIC_RUNTIME AND NOT QUAYMARK_SANITIZE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_quaymark_libc}")
elseif(QUAYMARK_STATIC_CXX_RUNTIME AND NOT QUAYMARK_SANITIZE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_quaymark_libc}, libtinfo6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_quaymark_libc}, libgcc-s1, libstdc++6, libtinfo6")
endif()
# libvterm draws a command run in the program's own terminal; it is loaded
# when the first such command starts, so dpkg-shlibdeps cannot see it.
if(CPACK_DEBIAN_PACKAGE_DEPENDS)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libvterm0")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libvterm0")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
