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

# What the Windows build includes so far: the module folders (from the repository root)
# whose facilities are ported. Every other folder is left out of a Windows build until it
# is; widening the port means adding its folders here. Other systems build every folder.
set(MYKESTRIX_WINDOWS_SCOPE
  app
  config
  frontend
  platform
  platform/gamepad
  platform/hwmon
  platform/json_limit
  platform/log
  platform/shell
  platform/shell/headless
  src
  src/android
  src/app
  src/app_base
  src/bin
  src/bin/mykestrix-service
  src/chat
  src/commands
  src/crypto
  src/downloads
  src/drivers
  src/driver_api
  src/error
  src/events
  src/gaming
  src/gaming/gamepad
  src/gaming/launcher
  src/gaming/tweaks
  src/hardware
  src/hardware/commands
  src/hardware/inventory
  src/hardware/monitor
  src/json
  src/net
  src/osd
  src/privileged
  src/privileged/client
  src/privileged/protocol
  src/privileged/server
  src/runtime
  src/shell_http
  src/support
  src/system
  src/system/cleaner
  src/system/diagnostics
  src/system/dns
  src/system/process
  src/system/registry
  src/system/restore_point
  src/system/startup
  src/system/storage_analyzer
  src/system/windows
  src/system/winget
  src/text
  src/tray
  src/updater
  src/warranty
  src/webview_autofill
  src/wmi
  src/wmi/events
  src/wmi/devices
  tests
  tests/android
  tests/commands
  tests/config
  tests/crypto
  tests/downloads
  tests/driver_api
  tests/drivers
  tests/error
  tests/fakes
  tests/fakes/adb
  tests/fakes/tool
  tests/gaming_gamepad
  tests/gaming_launcher
  tests/gaming_tweaks
  tests/hardware_commands
  tests/hardware_stats
  tests/harness
  tests/json
  tests/kxmirror_adb
  tests/kxmirror_cli
  tests/kxmirror_control
  tests/kxmirror_hid
  tests/kxmirror_media
  tests/kxmirror_windows
  tests/net
  tests/osd
  tests/platform_unicode
  tests/platform_windows
  tests/privileged_protocol
  tests/privileged_server
  tests/privileged_token
  tests/privileged_windows
  tests/shell
  tests/storage
  tests/support
  tests/support_services
  tests/system
  tests/text
  tests/updater
  tests/windows_media_libs
  tests/wmi_events)

# mykestrix_in_build(<folder> <out>): whether the folder (absolute, or relative to the
# repository root) is built for this system.
function(mykestrix_in_build folder out)
  if(NOT WIN32)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  if(IS_ABSOLUTE "${folder}")
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${folder}")
  else()
    set(relative "${folder}")
  endif()
  if(relative IN_LIST MYKESTRIX_WINDOWS_SCOPE)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
