# quorvex_add_library(<name> SOURCES ... [DEPENDS ...])
#   A static library of one subsystem (or one part of it).
function(quorvex_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC quorvex_build_options ${ARG_DEPENDS})
endfunction()

# quorvex_add_server(<name> COMMAND <program> [args...])
#   A loopback stand-in that ctest starts before and stops after the tests that
#   name it in SERVERS. The program gets "--port-file <file>" appended, must
#   listen on 127.0.0.1 (port 0 is best) and write its port there
#   (tools/run_server.py); tests read it with testsupport::ServerPort(name).
function(quorvex_add_server name)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  set(state ${CMAKE_BINARY_DIR}/servers)
  set(runner ${PROJECT_SOURCE_DIR}/tools/run_server.py)
  add_test(NAME server.${name}.start COMMAND python3 ${runner} start ${name} ${state} -- ${ARG_COMMAND})
  add_test(NAME server.${name}.stop COMMAND python3 ${runner} stop ${name} ${state})
  set_tests_properties(server.${name}.start PROPERTIES FIXTURES_SETUP server_${name})
  set_tests_properties(server.${name}.stop PROPERTIES FIXTURES_CLEANUP server_${name})
endfunction()

# quorvex_add_test(<name> SOURCES ... [DEPENDS ...] [LABELS ...] [SERVERS ...]
#                  [RESOURCE_LOCK ...] [TIMEOUT seconds])
#   A GoogleTest program run under Wine (with an Xvfb display); each TEST
#   becomes a ctest case, in a process of its own. SERVERS names stand-ins
#   of quorvex_add_server that must run meanwhile; RESOURCE_LOCK serialises
#   tests that share machine state (the product registry key, say), one or
#   more lock names.
function(quorvex_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPENDS;LABELS;RESOURCE_LOCK;SERVERS" ${ARGN})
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
  # A discovered test takes one value per property: several servers would
  # silently turn into property names, so refuse them.
  list(LENGTH ARG_SERVERS server_count)
  if(server_count GREATER 1)
    message(FATAL_ERROR "${name}: one SERVERS name per test program")
  endif()
  if(ARG_SERVERS)
    list(TRANSFORM ARG_SERVERS PREPEND server_)
    list(APPEND props FIXTURES_REQUIRED "${ARG_SERVERS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  # The locks, a list, go on through a script of their own that ctest runs
  # after the discovery's, which leaves the program's test names in
  # <name>_TESTS.
  if(ARG_RESOURCE_LOCK)
    set(locks_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_locks.cmake)
    file(WRITE ${locks_script}
         "if(${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS} PROPERTIES RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${locks_script})
  endif()
endfunction()
