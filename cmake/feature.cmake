# The optional parts of the build (telnet, pictures) are asked for, not found
# by chance: PLOVENDARQUISTREL_<NAME> is AUTO (built when its libraries are
# there), ON (built, or the configure stops and says what is missing) or OFF
# (left out, and its libraries are not even looked for). A package built on a
# machine that happens to have libgd then does not quietly grow a dependency.

# Declares the option; `what` says in a few words what the part does.
function(plovendarquistrel_feature name what)
  set(PLOVENDARQUISTREL_${name} AUTO CACHE STRING "${what}: AUTO, ON or OFF")
  set_property(CACHE PLOVENDARQUISTREL_${name} PROPERTY STRINGS AUTO ON OFF)
  string(TOUPPER "${PLOVENDARQUISTREL_${name}}" asked)
  if(asked MATCHES "^(ON|YES|TRUE|Y|1)$")
    set(asked ON)
  elseif(asked MATCHES "^(OFF|NO|FALSE|N|0)$")
    set(asked OFF)
  elseif(NOT asked STREQUAL "AUTO")
    message(FATAL_ERROR "PLOVENDARQUISTREL_${name}=${PLOVENDARQUISTREL_${name}}: say AUTO, ON or OFF")
  endif()
  set(PLOVENDARQUISTREL_${name}_ASKED ${asked} PARENT_SCOPE)
endfunction()

# Sets PLOVENDARQUISTREL_<NAME>_ENABLED from what was asked and whether the
# libraries were found; `missing` names them and the Debian packages that have them.
function(plovendarquistrel_feature_decide name found missing)
  set(asked ${PLOVENDARQUISTREL_${name}_ASKED})
  if(asked STREQUAL "OFF")
    set(enabled OFF)
    message(STATUS "${name}: off (PLOVENDARQUISTREL_${name}=OFF)")
  elseif(found)
    set(enabled ON)
    message(STATUS "${name}: on")
  elseif(asked STREQUAL "ON")
    message(FATAL_ERROR
            "PLOVENDARQUISTREL_${name}=ON, but ${missing} not found. Install it (./scripts/install-deps) "
            "or configure with -DPLOVENDARQUISTREL_${name}=OFF (or AUTO).")
  else()
    set(enabled OFF)
    message(STATUS "${name}: off, ${missing} not found (PLOVENDARQUISTREL_${name}=AUTO)")
  endif()
  set(PLOVENDARQUISTREL_${name}_ENABLED ${enabled} PARENT_SCOPE)
endfunction()
