# Cross-build for 64-bit Windows with Debian's mingw-w64 (GCC 12, posix thread model).
# Tests run under wine through scripts/wine-exec; the static runtime makes every .exe import
# only system DLLs and our own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MYKESTRIX_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MYKESTRIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MYKESTRIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MYKESTRIX_MINGW_TRIPLET}-windres)

# The dependency prefix that scripts/windows-deps builds, beside the system's mingw files.
if(NOT MYKESTRIX_WINDOWS_PREFIX)
  set(MYKESTRIX_WINDOWS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../build/windows-deps/prefix")
endif()
get_filename_component(MYKESTRIX_WINDOWS_PREFIX "${MYKESTRIX_WINDOWS_PREFIX}" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH "${MYKESTRIX_WINDOWS_PREFIX}" /usr/${MYKESTRIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: the programs carry their libraries instead of DLLs beside them
# (Debian's mingw zlib ships both; the Windows platform files reset the search suffixes).
set(ZLIB_USE_STATIC_LIBS ON)
set(ENV{PKG_CONFIG_LIBDIR} "${MYKESTRIX_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-exec")
