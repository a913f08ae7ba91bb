# The Windows build's libraries: the prefix of scripts/windows-deps (static archives built from
# Debian's sources) and the header-only libraries copied into it. The targets carry the names
# the Linux build's find_package and pkg-config give them, so modules link them unchanged.
# OpenSSL, ICU, oneTBB and libuuid are not among them: Windows' own calls stand in for them
# behind the platform layer.
find_package(PkgConfig REQUIRED)
# The prefix's pkg-config files name the folder they were installed to; reading the prefix from
# where each file lies keeps a copied or moved prefix usable.
set(PKG_CONFIG_ARGN --define-prefix)
find_package(Threads REQUIRED)

if(NOT EXISTS "${MYKESTRIX_WINDOWS_PREFIX}/include/nlohmann/json.hpp")
  message(FATAL_ERROR "No Windows dependency prefix at ${MYKESTRIX_WINDOWS_PREFIX}: run scripts/windows-deps")
endif()

function(mykestrix_header_library target)
  cmake_parse_arguments(H "" "" "DEFINITIONS" ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE "${MYKESTRIX_WINDOWS_PREFIX}/include")
  if(H_DEFINITIONS)
    target_compile_definitions(${target} INTERFACE ${H_DEFINITIONS})
  endif()
endfunction()

mykestrix_header_library(nlohmann_json::nlohmann_json)
mykestrix_header_library(fmt::fmt DEFINITIONS FMT_HEADER_ONLY)
mykestrix_header_library(spdlog::spdlog DEFINITIONS FMT_HEADER_ONLY SPDLOG_FMT_EXTERNAL)
add_library(mykestrix_asio INTERFACE)
target_include_directories(mykestrix_asio SYSTEM INTERFACE "${MYKESTRIX_WINDOWS_PREFIX}/include")
target_compile_definitions(mykestrix_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(mykestrix_asio INTERFACE Threads::Threads ws2_32 mswsock)

find_package(CURL REQUIRED CONFIG)
find_package(PNG REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
# This re2 installs a CMake package and no pkg-config file.
find_package(re2 REQUIRED CONFIG)
add_library(PkgConfig::RE2 INTERFACE IMPORTED GLOBAL)
target_link_libraries(PkgConfig::RE2 INTERFACE re2::re2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# Static archives need what their pkg-config files list as private (brotli's common part,
# zlib, bcrypt): the imported targets take pkg-config's static link line.
foreach(lib BROTLI LIBZIP SODIUM)
  target_link_directories(PkgConfig::${lib} INTERFACE ${${lib}_STATIC_LIBRARY_DIRS})
  target_link_libraries(PkgConfig::${lib} INTERFACE ${${lib}_STATIC_LIBRARIES})
endforeach()

# kxmirror's media, window and USB libraries, under the names the Linux build's pkg-config
# gives them. FFmpeg's static files name the libraries it needs (zlib, bcrypt, ...) among its
# own, which pkg_check_modules looks up as files: archives only, or mingw's zlib would come as
# its DLL's import library.
set(saved_suffixes "${CMAKE_FIND_LIBRARY_SUFFIXES}")
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
set(CMAKE_FIND_LIBRARY_SUFFIXES "${saved_suffixes}")
foreach(lib FFMPEG LIBUSB)
  target_link_directories(PkgConfig::${lib} INTERFACE ${${lib}_STATIC_LIBRARY_DIRS})
  target_link_libraries(PkgConfig::${lib} INTERFACE ${${lib}_STATIC_LIBRARIES})
endforeach()
# SDL's pkg-config file renames main() and makes GUI programs (-mwindows); its CMake package
# carries the system libraries alone. SDL2::SDL2main stays a choice of the program.
find_package(SDL2 REQUIRED CONFIG)
add_library(PkgConfig::SDL2 INTERFACE IMPORTED GLOBAL)
target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2-static)

if(MYKESTRIX_BUILD_TESTS)
  find_package(GTest REQUIRED CONFIG)
  include(GoogleTest)
endif()
