# A program that runs elevated from a folder its user can write must import
# KnownDLLs only: the loader resolves the import table before the program's
# first instruction, and looks for any other library in the program's own
# folder first (cmake/CheckKnownImports.cmake has the list).

# quorvex_delay_load(<target> <library>...)
#   Links <target> with delay-import libraries in place of mingw-w64's import
#   libraries of <library>... (the names given to the linker: winhttp,
#   crypt32, ...): those libraries leave the import table and are loaded at
#   their first call, by the program's delay-load hook, from the system
#   folder. Each delay-import library is made by dlltool from a .def file
#   written at configure time from mingw-w64's import library (every one of
#   its functions, all imported by name), and the target's link finds it
#   first, whoever asks for the library (libcurl's and libcrypto's link
#   interfaces too).
function(quorvex_delay_load target)
  # One folder per list, so that a changed list changes the link command
  # (and a library taken off it is no longer found there).
  string(MD5 list_hash "${ARGN}")
  string(SUBSTRING ${list_hash} 0 8 list_hash)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_delayload_${list_hash})
  file(MAKE_DIRECTORY ${dir})
  set(outputs "")
  foreach(library IN LISTS ARGN)
    unset(import)
    find_library(import NAMES lib${library}.a NO_CACHE REQUIRED)
    execute_process(COMMAND ${CMAKE_DLLTOOL} --identify ${import}
                    OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_NM} --defined-only ${import}
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    # A function of an import library is a thunk "T name" beside its
    # import-table slot "I __imp_name"; nothing else there is one.
    string(REGEX MATCHALL " T [^\n]+" thunks "${symbols}")
    set(exports "")
    foreach(thunk IN LISTS thunks)
      string(SUBSTRING "${thunk}" 3 -1 name)
      string(FIND "${symbols}" " I __imp_${name}\n" slot)
      if(NOT slot EQUAL -1)
        string(APPEND exports "${name}\n")
      endif()
    endforeach()
    if(NOT dll OR NOT exports)
      message(FATAL_ERROR "${import}: no library name or no functions found")
    endif()
    set(def ${dir}/${library}.def)
    file(WRITE ${def}.written "LIBRARY \"${dll}\"\nEXPORTS\n${exports}")
    configure_file(${def}.written ${def} COPYONLY)  # touched only when it changed
    set(output ${dir}/lib${library}.a)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --output-delaylib ${output}
      DEPENDS ${def}
      WORKING_DIRECTORY ${dir}
      COMMENT "Delay-import library of ${dll}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target}_delayload DEPENDS ${outputs})
  add_dependencies(${target} ${target}_delayload)
  target_link_directories(${target} BEFORE PRIVATE ${dir})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${outputs})
endfunction()

# quorvex_check_known_imports(<target>)
#   Fails the build of <target> when its import table names anything but
#   KnownDLLs.
function(quorvex_check_known_imports target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAMS=$<TARGET_FILE:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckKnownImports.cmake
    VERBATIM)
endfunction()
