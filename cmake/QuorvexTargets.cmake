# quorvex_add_library(<name> SOURCES ... [DEPENDS ...])
#   A static library of one subsystem (or one part of it).
function(quorvex_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC quorvex_build_options ${ARG_DEPENDS})
endfunction()

# quorvex_add_test(<name> SOURCES ... [DEPENDS ...] [LABELS ...] [DISPLAY] [RESOURCE_LOCK ...])
#   A GoogleTest program run under Wine; each TEST becomes a ctest case.
#   DISPLAY marks tests that open windows (they get the harness's Xvfb).
function(quorvex_add_test name)
  cmake_parse_arguments(ARG "DISPLAY" "TIMEOUT" "SOURCES;DEPENDS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quorvex_build_options quorvex_test_support
                        ${ARG_DEPENDS} deps::gmock deps::gtest)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
