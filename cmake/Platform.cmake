# The one place that picks the platform implementation. Portable code includes
# platform/<facility>.h and never tests the operating system itself.
if(WIN32)
  set(MYKESTRIX_PLATFORM windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(MYKESTRIX_PLATFORM linux)
else()
  message(FATAL_ERROR "No platform layer for ${CMAKE_SYSTEM_NAME}")
endif()
message(STATUS "MyKestrix platform layer: ${MYKESTRIX_PLATFORM}")
