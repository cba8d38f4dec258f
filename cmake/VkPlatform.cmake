# What differs between the two platforms in the build: where libsodium and the ODBC driver
# manager come from, and which of a folder's platform files are compiled (vk_platform_sources).
#
#   vk_sodium   libsodium: Debian's (pkg-config) on Linux; on Windows the static one that
#               scripts/windows.sh builds from Debian's source package
#   vk_odbc     the ODBC driver manager: unixODBC on Linux, odbc32 on Windows
#   SimpleIni   a header: /usr/include on Linux, the cache's copy of it on Windows
if(WIN32)
  find_path(VK_SODIUM_INCLUDE_DIR sodium.h REQUIRED)
  find_library(VK_SODIUM_LIBRARY NAMES libsodium.a sodium REQUIRED)
  add_library(vk_sodium INTERFACE IMPORTED)
  target_include_directories(vk_sodium INTERFACE ${VK_SODIUM_INCLUDE_DIR})
  target_link_libraries(vk_sodium INTERFACE ${VK_SODIUM_LIBRARY})
  # The headers import from the DLL unless told that the library is linked in.
  target_compile_definitions(vk_sodium INTERFACE SODIUM_STATIC)
  add_library(vk_odbc INTERFACE IMPORTED)
  target_link_libraries(vk_odbc INTERFACE odbc32)
  # SimpleIni is one header (Debian's libsimpleini-dev, copied into the cache by scripts/windows.sh);
  # on Linux it stands in /usr/include.
  find_path(VK_SIMPLEINI_INCLUDE_DIR SimpleIni.h REQUIRED)
  include_directories(SYSTEM ${VK_SIMPLEINI_INCLUDE_DIR})
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  # unixODBC: the database layer reads an ODBC error's SQLSTATE itself (Qt's driver drops it).
  pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
  add_library(vk_sodium INTERFACE IMPORTED)
  target_link_libraries(vk_sodium INTERFACE PkgConfig::SODIUM)
  add_library(vk_odbc INTERFACE IMPORTED)
  target_link_libraries(vk_odbc INTERFACE PkgConfig::ODBC)
endif()

# Platform files sit beside the code they serve: Name_win.cpp is compiled for Windows only,
# Name_posix.cpp everywhere else. Removes the other platform's files from a list of sources.
function(vk_platform_sources out)
  set(_src ${ARGN})
  if(WIN32)
    list(FILTER _src EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER _src EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${out} ${_src} PARENT_SCOPE)
endfunction()
