# quorvex_check_test_sources(<tests dir>)
#   Fails the configure step when a *_test.cpp under <tests dir> is built by
#   no test program (quorvex_add_test): a test file left out of every
#   CMakeLists.txt is never built, and one listed in a helper library or a
#   plain executable is built but never runs (the linker drops the
#   registrations of a library object that nothing refers to). Either way its
#   tests would silently stop running. Call it after every target is defined.
function(quorvex_check_test_sources tests_dir)
  file(GLOB_RECURSE test_files CONFIGURE_DEPENDS ${tests_dir}/*_test.cpp)
  get_property(programs GLOBAL PROPERTY QUORVEX_TEST_PROGRAMS)
  set(built "")
  foreach(program IN LISTS programs)
    get_target_property(sources ${program} SOURCES)
    get_target_property(source_dir ${program} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE
                 OUTPUT_VARIABLE absolute)
      list(APPEND built ${absolute})
    endforeach()
  endforeach()
  set(orphans "")
  foreach(file IN LISTS test_files)
    cmake_path(NORMAL_PATH file)
    if(NOT file IN_LIST built)
      cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
      list(APPEND orphans ${file})
    endif()
  endforeach()
  if(orphans)
    list(JOIN orphans "\n  " text)
    message(FATAL_ERROR
            "Test files that no test program builds (list each in the SOURCES of a "
            "quorvex_add_test; in a library or a plain executable they never run):\n  ${text}")
  endif()
endfunction()
