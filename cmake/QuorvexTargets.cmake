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
  # Only the sources of these programs run as tests (CheckTestSources.cmake).
  set_property(GLOBAL APPEND PROPERTY QUORVEX_TEST_PROGRAMS ${name})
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
  # A script of our own that ctest runs after the discovery's, which leaves
  # the program's test names in <name>_TESTS. A built program that lists no
  # test ends the run: its test files were left out of it, or the linker
  # dropped their registrations, and a green run would hide that. The locks,
  # a list, go on here too.
  set(listed_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_listed.cmake)
  set(program ${CMAKE_BINARY_DIR}/tests/bin/${name}${CMAKE_EXECUTABLE_SUFFIX})
  string(CONCAT listed_text
      "if(EXISTS \"${program}\" AND NOT ${name}_TESTS)\n"
      "  message(FATAL_ERROR \"${name} lists no test: ${program}\")\n"
      "endif()\n")
  if(ARG_RESOURCE_LOCK)
    string(APPEND listed_text
           "if(${name}_TESTS)\n"
           "  set_tests_properties(\${${name}_TESTS} PROPERTIES RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\")\n"
           "endif()\n")
  endif()
  file(WRITE ${listed_script} "${listed_text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${listed_script})
endfunction()
