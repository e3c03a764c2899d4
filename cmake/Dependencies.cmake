# Imported targets over the prefix that scripts/setup builds.
if(NOT QUORVEX_DEPS_PREFIX OR NOT EXISTS "${QUORVEX_DEPS_PREFIX}/.complete")
  message(FATAL_ERROR "QUORVEX_DEPS_PREFIX must name the prefix built by scripts/setup "
                      "(got '${QUORVEX_DEPS_PREFIX}')")
endif()
set(_p ${QUORVEX_DEPS_PREFIX})

add_library(deps::headers INTERFACE IMPORTED)  # fmt, nlohmann-json, stb
target_include_directories(deps::headers SYSTEM INTERFACE ${_p}/include)
target_compile_definitions(deps::headers INTERFACE FMT_HEADER_ONLY)

add_library(deps::zlib STATIC IMPORTED)
set_target_properties(deps::zlib PROPERTIES IMPORTED_LOCATION /usr/x86_64-w64-mingw32/lib/libz.a)

add_library(deps::crypto STATIC IMPORTED)
set_target_properties(deps::crypto PROPERTIES IMPORTED_LOCATION ${_p}/lib/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${_p}/include
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt;advapi32;user32")

add_library(deps::curl STATIC IMPORTED)
set_target_properties(deps::curl PROPERTIES IMPORTED_LOCATION ${_p}/lib/libcurl.a
  INTERFACE_INCLUDE_DIRECTORIES ${_p}/include
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "deps::zlib;ws2_32;wldap32;crypt32;bcrypt;secur32;normaliz;iphlpapi;advapi32")

add_library(deps::sqlite STATIC IMPORTED)
set_target_properties(deps::sqlite PROPERTIES IMPORTED_LOCATION ${_p}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${_p}/include)

add_library(deps::sqlitecpp STATIC IMPORTED)
set_target_properties(deps::sqlitecpp PROPERTIES IMPORTED_LOCATION ${_p}/lib/libSQLiteCpp.a
  INTERFACE_INCLUDE_DIRECTORIES ${_p}/include
  INTERFACE_LINK_LIBRARIES deps::sqlite)

add_library(deps::gtest STATIC IMPORTED)
set_target_properties(deps::gtest PROPERTIES IMPORTED_LOCATION ${_p}/lib/libgtest.a
  INTERFACE_INCLUDE_DIRECTORIES ${_p}/include)
add_library(deps::gmock STATIC IMPORTED)
set_target_properties(deps::gmock PROPERTIES IMPORTED_LOCATION ${_p}/lib/libgmock.a
  INTERFACE_LINK_LIBRARIES deps::gtest)

# The full-format 7-Zip library, shipped as "7za.dll".
set(QUORVEX_7ZA_DLL ${_p}/bin/7za.dll)
unset(_p)
