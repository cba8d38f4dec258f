# Cross build for Windows x64 with Debian's mingw-w64 (POSIX threads: Qt needs std::thread).
# Used by the preset "windows" and by scripts/windows.sh for the libraries it builds itself.
#
# The libraries for Windows (Qt, libsodium, GoogleTest, SimpleIni's header) live in the cache folder of
# scripts/windows.sh: VK_WINDOWS_CACHE, by default ~/.cache/vemo-windows. VK_WINDOWS_PREFIXES
# (a ;-list) names the prefixes to search instead, e.g. while Qt itself is being built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{VK_WINDOWS_PREFIXES})
  set(_vk_prefixes "$ENV{VK_WINDOWS_PREFIXES}")
else()
  if(DEFINED ENV{VK_WINDOWS_CACHE})
    set(_vk_cache "$ENV{VK_WINDOWS_CACHE}")
  else()
    set(_vk_cache "$ENV{HOME}/.cache/vemo-windows")
  endif()
  set(_vk_prefixes "${_vk_cache}/qt" "${_vk_cache}/libsodium" "${_vk_cache}/googletest" "${_vk_cache}/simpleini")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${_vk_prefixes})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# moc, rcc and uic are the host's, of the same Qt version (Debian's qt6-base-dev-tools).
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# Tests and test discovery run the Windows programs under Wine, with the environment that
# scripts/windows.sh gives them (prefix, DLL path of Qt and the mingw runtime).
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows.sh" exec)
