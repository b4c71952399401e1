# Telnet (--telnet) is carried by libtelnet. Without it the program is built
# without telnet and says so when asked for it; `make test` installs it and
# asks for it, as the tests take the telnet link over a socket.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(TELNET QUIET IMPORTED_TARGET libtelnet)
endif()
if(TELNET_FOUND)
  target_link_libraries(plovendarquistrel_core PUBLIC PkgConfig::TELNET)
  target_compile_definitions(plovendarquistrel_core PUBLIC PLOVENDARQUISTREL_HAVE_TELNET=1)
elseif(PLOVENDARQUISTREL_REQUIRE_TESTS)
  message(FATAL_ERROR "Telnet needs libtelnet: run ./scripts/install-deps")
else()
  message(STATUS "libtelnet not found: --telnet is left out (make test installs it)")
  get_target_property(core_sources plovendarquistrel_core SOURCES)
  list(FILTER core_sources EXCLUDE REGEX ".*/src/term/telnet_link\\.cpp$")
  set_target_properties(plovendarquistrel_core PROPERTIES SOURCES "${core_sources}")
  target_compile_definitions(plovendarquistrel_core PUBLIC PLOVENDARQUISTREL_HAVE_TELNET=0)
endif()
