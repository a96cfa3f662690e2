# Debian's hardening flags, as dpkg-buildflags gives them with hardening=+all: the stack
# protector, fortified libc calls, format-string checks, read-only relocations with immediate
# binding, and a position-independent executable. The build type keeps its own optimisation
# and debug information. Only optimised builds without sanitizers take them: glibc refuses
# _FORTIFY_SOURCE without optimisation (a warning that -Werror turns into an error), and
# the sanitizers check the same things their own way.
option(LETTROVIA_HARDEN "Build with Debian's hardening flags (optimised builds without sanitizers)" ON)

if(LETTROVIA_HARDEN AND NOT LETTROVIA_SANITIZE AND NOT LETTROVIA_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  set(LETTROVIA_HARDENING_FLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # Optimisation and debug information are the build type's; source paths stay as they are.
    list(FILTER flags EXCLUDE REGEX "^(-g|-O.*|-ffile-prefix-map=.*)$")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
    list(APPEND LETTROVIA_HARDENING_FLAGS ${flags})
  endforeach()
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(LETTROVIA_HARDENED ON)
  list(JOIN LETTROVIA_HARDENING_FLAGS " " flags)
  message(STATUS "Hardening flags (dpkg-buildflags): ${flags} and PIE")
else()
  set(LETTROVIA_HARDENED OFF)
  message(STATUS "Hardening flags: off (debug or sanitizer build, or LETTROVIA_HARDEN=OFF)")
endif()
