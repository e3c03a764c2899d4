# The installer runs elevated from a folder its user can write. The loader
# resolves a program's import table before any of its code runs, and looks
# for every library that is not one of the system's KnownDLLs in the
# program's own folder first: such a library planted beside the installer
# would run elevated. So the import table may name KnownDLLs only; the rest
# are delay-loaded from the system folder (quorvex_delay_load,
# cmake/KnownImports.cmake).
#
#   cmake -DOBJDUMP=<objdump> "-DPROGRAMS=<a.exe>;<b.exe>" -P CheckKnownImports.cmake
#
# Fails, naming the libraries, when a program imports anything else.
cmake_minimum_required(VERSION 3.25)

# The KnownDLLs of Windows 10 and 11 (HKLM\SYSTEM\CurrentControlSet\Control\
# Session Manager\KnownDLLs), and ntdll, which the system maps into every
# process before anything else.
set(known
  advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf
  msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi
  user32 wldap32 ws2_32)

if(NOT OBJDUMP OR NOT PROGRAMS)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=<objdump> -DPROGRAMS=<programs> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(failed "")
foreach(program IN LISTS PROGRAMS)
  if(NOT EXISTS "${program}")
    message(SEND_ERROR "${program} does not exist")
    set(failed TRUE)
    continue()
  endif()
  execute_process(COMMAND "${OBJDUMP}" -p "${program}"
                  OUTPUT_VARIABLE headers RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${OBJDUMP} -p ${program} failed (${result})")
    set(failed TRUE)
    continue()
  endif()
  # Only the import directory: the delay-import directory and the rest of
  # the headers are not resolved by the loader at start.
  string(FIND "${headers}" "The Import Tables" start)
  if(start EQUAL -1)
    message(SEND_ERROR "${program}: no import tables in the headers")
    set(failed TRUE)
    continue()
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${headers}" ${start} -1 imports)
  # It ends where objdump starts its next part at the start of a line
  # ("There is an export table...", "The Function Table...", ...); its own
  # entries are indented.
  foreach(next IN ITEMS "\nThe" "\nPE File")
    string(FIND "${imports}" "${next}" end)
    if(NOT end EQUAL -1)
      string(SUBSTRING "${imports}" 0 ${end} imports)
    endif()
  endforeach()
  string(REGEX MATCHALL "DLL Name: [^\n]+" names "${imports}")
  set(others "")
  set(count 0)
  foreach(entry IN LISTS names)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${entry}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    string(REGEX REPLACE "\\.dll$" "" base "${lower}")
    math(EXPR count "${count} + 1")
    if(NOT base IN_LIST known)
      list(APPEND others "${dll}")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(SEND_ERROR "${program}: no imported library found in the headers")
    set(failed TRUE)
  elseif(others)
    list(JOIN others ", " others)
    message(SEND_ERROR "${program} imports libraries that are not KnownDLLs: ${others} "
                       "(delay-load them: quorvex_delay_load in src/quorvex_install/CMakeLists.txt)")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "import table check failed")
endif()
