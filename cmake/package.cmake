# What a sysop installs: `cmake --install` and `make deb`.
#
# Two components, which `make deb` turns into two Debian packages, so that a
# board that only runs the door gets none of the pictures' libraries (libgd
# alone pulls in X11 and a dozen image codecs):
#   door      the door, its manual page, the README and docs/, the systemd units
#   pictures  plovendarquistrel-pictures and its manual page
include(GNUInstallDirs)

set(PLOVENDARQUISTREL_PACKAGE_MAINTAINER "Plovendarquistrel developers <maintainers@plovendarquistrel.example>"
    CACHE STRING "The Maintainer of the Debian packages, as \"Name <address>\"")
# Debian wants 0755 folders whatever the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip -9n, as Debian asks of manual pages and changelogs: -n leaves out the
# name and the time, so that two builds give the same bytes.
find_program(PLOVENDARQUISTREL_GZIP gzip REQUIRED)
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
set(packaging_outputs)
function(plovendarquistrel_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${PLOVENDARQUISTREL_GZIP} -9n -c ${source} > ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing ${output}")
  set(packaging_outputs ${packaging_outputs} ${output} PARENT_SCOPE)
endfunction()

set(components door)
if(PLOVENDARQUISTREL_PICTURES_ENABLED)
  list(APPEND components pictures)
endif()
set(door_package plovendarquistrel)
set(door_program plovendarquistrel)
set(pictures_package plovendarquistrel-pictures)
set(pictures_program plovendarquistrel-pictures)

# The day of the configure (or of SOURCE_DATE_EPOCH), for the changelog's entry.
string(TIMESTAMP changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
foreach(component ${components})
  set(package ${${component}_package})
  set(program ${${component}_program})
  # Every symbol bound at start and the tables then made read-only, as Debian's
  # hardening asks of a program that a caller on the network talks to.
  target_link_options(${program} PRIVATE LINKER:-z,relro,-z,now)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  plovendarquistrel_gzip(${CMAKE_SOURCE_DIR}/man/${program}.1 ${packaging_dir}/${program}.1.gz)
  install(FILES ${packaging_dir}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  # What Debian asks of every package; only a package gets them, not `cmake --install`.
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${packaging_dir}/${package}/changelog @ONLY)
  plovendarquistrel_gzip(${packaging_dir}/${package}/changelog ${packaging_dir}/${package}/changelog.gz)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${packaging_dir}/${package}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${packaging_outputs})

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT door)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT door)
# Where systemd looks for the units of the prefix (/usr/lib or /usr/local/lib);
# installed, not enabled: that is the sysop's choice.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/systemd/plovendarquistrel.socket
              ${CMAKE_SOURCE_DIR}/packaging/systemd/plovendarquistrel@.service
        DESTINATION lib/systemd/system COMPONENT door)

# The Debian packages, from CPack: `make deb` writes them into build/packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${door_package})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PLOVENDARQUISTREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps works out the libraries' packages, so Depends is what is linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_DOOR_PACKAGE_NAME ${door_package})
set(CPACK_DEBIAN_DOOR_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_DOOR_DESCRIPTION "request form for an art group's bulletin boards, as a BBS door
A full-screen 80x25 colour text-mode program with which someone who calls an
art group's bulletin boards asks for a piece of work: an ANSI screen, a VGA
picture or a Mod music file. It shows the group's pictures, fades the display
through a VGA palette, asks its questions on form screens and files the
answers as a request.
.
It runs as a door of Synchronet, Mystic, ENiGMA, WWIV or Talisman (DOOR32.SYS,
DOOR.SYS, DORINFO#.DEF or CHAIN.TXT; code page 437 and the ANSI-BBS dialect),
at a local terminal, or as a telnet service of its own, for which a hardened
systemd socket unit is installed, not enabled.")
set(CPACK_DEBIAN_PICTURES_PACKAGE_NAME ${pictures_package})
set(CPACK_DEBIAN_PICTURES_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PICTURES_DESCRIPTION "screens of the plovendarquistrel request form as pictures
Runs a scripted request of each category of the plovendarquistrel door on an
emulated PC and writes every screen it shows as a .BIN file with a SAUCE
record and as a PNG in the IBM VGA font, and the title's fade-in as an
animated GIF.")

find_program(PLOVENDARQUISTREL_DPKG dpkg)
if(PLOVENDARQUISTREL_DPKG)
  execute_process(COMMAND ${PLOVENDARQUISTREL_DPKG} --print-architecture
                  OUTPUT_VARIABLE package_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(PLOVENDARQUISTREL_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packages)
  # The one command that makes the packages, for `make deb` and for the tests.
  set(PLOVENDARQUISTREL_DEB_COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
                                    -B ${PLOVENDARQUISTREL_PACKAGE_DIR})
  set(PLOVENDARQUISTREL_DEB_FILES)
  foreach(component ${components})
    list(APPEND PLOVENDARQUISTREL_DEB_FILES
         ${PLOVENDARQUISTREL_PACKAGE_DIR}/${${component}_package}_${PROJECT_VERSION}_${package_architecture}.deb)
  endforeach()
  add_custom_target(deb COMMAND ${PLOVENDARQUISTREL_DEB_COMMAND} VERBATIM)
  add_dependencies(deb programs packaging_files)
else()
  message(STATUS "dpkg not found: `make deb` is left out")
endif()
include(CPack)
