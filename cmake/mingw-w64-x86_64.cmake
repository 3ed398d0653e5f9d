# Cross build for 64-bit Windows with Debian's MinGW-w64. The posix thread model is the one
# with std::thread and std::mutex; -static leaves the .exe needing only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vantor_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vantor_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vantor_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_vantor_triple}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static.cmake)

# Packages come from mingw's sysroot and from a prefix of the build's own
# (VANTOR_WIN_PREFIX), never from the host's /usr, whose headers would hide mingw's.
set(CMAKE_FIND_ROOT_PATH /usr/${_vantor_triple})
if(DEFINED VANTOR_WIN_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VANTOR_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the same two places and none of the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${_vantor_triple}/lib/pkgconfig)
if(DEFINED VANTOR_WIN_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${VANTOR_WIN_PREFIX}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR})
endif()
set(ENV{PKG_CONFIG_PATH} "")
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTOR_WIN_PREFIX)
