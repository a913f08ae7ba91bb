#pragma once
// <windows.h> for the files of the Windows implementation (and its tests), in place of
// including it directly. The system headers define as macros the Windows codes and flags that
// the portable headers give as typed constants (ERROR_FILE_NOT_FOUND, CREATE_NO_WINDOW, ...);
// the macros are removed here so that the constants of platform/*.h keep their meaning,
// whichever is included first. Code below this header uses those constants by name.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shellapi.h>

#undef BATTERY_CAPACITY_RELATIVE
#undef BATTERY_CHARGING
#undef BATTERY_CRITICAL
#undef BATTERY_DISCHARGING
#undef BATTERY_POWER_ON_LINE
#undef BATTERY_UNKNOWN_CAPACITY
#undef BATTERY_UNKNOWN_RATE
#undef BATTERY_UNKNOWN_VOLTAGE
#undef CREATE_NEW_CONSOLE
#undef CREATE_NEW_PROCESS_GROUP
#undef CREATE_NO_WINDOW
#undef DETACHED_PROCESS
#undef ERROR_ACCESS_DENIED
#undef ERROR_ALREADY_EXISTS
#undef ERROR_BADDB
#undef ERROR_BROKEN_PIPE
#undef ERROR_CANCELLED
#undef ERROR_CLIPBOARD_NOT_OPEN
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_GEN_FAILURE
#undef ERROR_INVALID_DATA
#undef ERROR_INVALID_HANDLE
#undef ERROR_INVALID_PARAMETER
#undef ERROR_MOD_NOT_FOUND
#undef ERROR_MORE_DATA
#undef ERROR_NOT_ENOUGH_MEMORY
#undef ERROR_NOT_SUPPORTED
#undef ERROR_NO_DATA
#undef ERROR_NO_MORE_ITEMS
#undef ERROR_OPERATION_ABORTED
#undef ERROR_PATH_NOT_FOUND
#undef ERROR_PIPE_BUSY
#undef ERROR_PIPE_CONNECTED
#undef ERROR_PIPE_NOT_CONNECTED
#undef ERROR_PROC_NOT_FOUND
#undef ERROR_SEM_TIMEOUT
#undef ERROR_TIMEOUT
#undef ERROR_UNSUPPORTED_TYPE
#undef EXIT_CODE_SIGNALED
#undef E_FAIL
#undef KNOWN_FOLDER_NOT_FOUND
#undef PIPE_UNLIMITED_INSTANCES
#undef SE_ERR_ACCESSDENIED
#undef SE_ERR_FNF
#undef SE_ERR_NOASSOC
#undef SE_ERR_PNF
#undef WBEM_E_ACCESS_DENIED
#undef WBEM_E_FAILED
#undef WBEM_E_INVALID_CLASS
#undef WBEM_E_INVALID_NAMESPACE
#undef WBEM_E_INVALID_QUERY
#undef WBEM_E_NOT_FOUND
